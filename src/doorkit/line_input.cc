// The field editor for a line of text, and the number input.
#include <charconv>
#include <string_view>

#include "doorkit/door_kit.h"

namespace murivane::doorkit {
namespace {

constexpr std::uint8_t Ctrl(char c) {
  return static_cast<std::uint8_t>(c - '@');
}

constexpr std::uint8_t kBs = 8;
constexpr std::uint8_t kCr = 13;

// What a key does in the field (0 is typing it).
enum EditAction : int {
  kType = 0,
  kLeft = 1,
  kRight = 2,
  kWordLeft = 3,
  kWordRight = 4,
  kToggleInsert = 5,
  kDeleteAtCursor = 6,
  kStartOfText = 7,
  kEndOfText = 8,
  kInvalid = 9,
};

// Extended keys in action order: Left, Right, Ctrl-Left, Ctrl-Right, Ins,
// Del, Home, End.
constexpr std::string_view kScanMap = "KMstRSGO";
// Control keys in action order; Ctrl-Q is a prefix for 7 and 8.
constexpr std::uint8_t kControlMap[] = {Ctrl('S'), Ctrl('D'), Ctrl('A'),
                                        Ctrl('F'), Ctrl('V'), Ctrl('G')};
constexpr std::string_view kKeypadMap = "46550/71";

const std::string& PrintableKeys() {
  static const std::string keys = [] {
    std::string k = " ,./;[]\\=-!@#$%^&*()_+|{}:\"<>?'";
    for (char c = 'A'; c <= 'Z'; ++c) k += c;
    for (char c = 'a'; c <= 'z'; ++c) k += c;
    for (char c = '0'; c <= '9'; ++c) k += c;
    return k;
  }();
  return keys;
}

const std::string& EditorKeys() {
  static const std::string keys = [] {
    std::string k = PrintableKeys();
    for (std::uint8_t c :
         {kCr, kBs, Ctrl('S'), Ctrl('D'), Ctrl('A'), Ctrl('F'), Ctrl('V'),
          Ctrl('G'), Ctrl('Q'), Ctrl('Y'), Ctrl('T'), Ctrl('N')})
      k += static_cast<char>(c);
    return k;
  }();
  return keys;
}

const std::string& AsciiKeys() {
  static const std::string keys =
      PrintableKeys() + static_cast<char>(kCr) + static_cast<char>(kBs);
  return keys;
}

int Position(std::string_view map, std::uint8_t key) {
  auto at = map.find(static_cast<char>(key));
  return at == std::string_view::npos ? kInvalid : static_cast<int>(at) + 1;
}

}  // namespace

void DoorKit::InputLine(std::string& s, int maxLength, bool showOld,
                        bool newLineAfter, bool cursorAtEnd) {
  if (Remote() && !Ansi()) {
    AsciiLineInput(s, maxLength, newLineAfter);
    return;
  }
  const int fieldColumn = CursorColumn();
  const int fieldRow = CursorRow();
  int pos = 1;
  bool insert = false;
  if (showOld) ShowText(s);
  if (cursorAtEnd) {
    pos = static_cast<int>(s.size()) + 1;
    MoveCursor(fieldColumn + pos - 1, fieldRow);
  } else {
    MoveCursor(fieldColumn, fieldRow);
  }
  auto length = [&s] { return static_cast<int>(s.size()); };
  auto index = [](int p) { return static_cast<std::size_t>(p - 1); };

  for (;;) {
    const Key read = GetKeyOrExtended(EditorKeys(), false, kScanMap);
    const std::uint8_t key = read.code;
    int action = kType;
    if (read.extended) {
      action = Position(kScanMap, key);
    } else if (s_.keypadEditing && kKeypadMap.find(static_cast<char>(key)) !=
                                       std::string_view::npos) {
      action = Position(kKeypadMap, key);
      if (key == '5') {
        const Key next = GetKey();
        action = next.Is('4')   ? kWordLeft
                 : next.Is('6') ? kWordRight
                                : kInvalid;
      }
    } else if (key == Ctrl('Q')) {
      const Key next = GetKey();
      action = next.Is(Ctrl('S'))   ? kStartOfText
               : next.Is(Ctrl('D')) ? kEndOfText
                                    : kInvalid;
    } else {
      for (int i = 0; i < 6; ++i)
        if (kControlMap[i] == key) action = i + 1;
    }

    bool done = false;
    switch (action) {
      case kType:
        if (key == kBs) {
          if (pos == 1) {
            Beep();
          } else {
            s.erase(index(pos - 1), 1);
            --pos;
            MoveCursor(fieldColumn + pos - 1, fieldRow);
            ShowText(s.substr(index(pos)) + " ");
          }
        } else if (key == kCr) {
          done = true;
        } else if (key == Ctrl('N')) {
          s_.keypadEditing = !s_.keypadEditing;
        } else if (key == Ctrl('T')) {
          if (pos <= length()) {
            auto blank = s.find(' ', index(pos));
            std::size_t end = s.size();
            if (blank != std::string::npos && blank + 2 < s.size())
              end = blank + 1;
            std::size_t removed = end - index(pos);
            s.erase(index(pos), removed);
            ShowText(s.substr(index(pos)) + Spaces(static_cast<int>(removed)));
          }
        } else if (key == Ctrl('Y')) {
          MoveCursor(fieldColumn, fieldRow);
          ShowText(Spaces(length()));
          s.clear();
          pos = 1;
        } else if ((insert && length() + 1 > maxLength) || pos > maxLength) {
          Beep();
        } else {
          if (insert || pos == length() + 1)
            s.insert(index(pos), 1, static_cast<char>(key));
          else
            s[index(pos)] = static_cast<char>(key);
          ++pos;
          MoveCursor(fieldColumn + pos - 2, fieldRow);
          ShowText(s.substr(index(pos - 1)));
        }
        break;
      case kLeft:
        if (pos == 1)
          Beep();
        else
          --pos;
        break;
      case kRight:
        if (pos > length())
          Beep();
        else
          ++pos;
        break;
      case kWordLeft: {
        int target = 1;
        if (pos >= 4)
          for (int p = pos - 2; p >= 1; --p)
            if (s[index(p)] == ' ') {
              target = p + 1;
              break;
            }
        pos = target;
        break;
      }
      case kWordRight: {
        auto blank =
            pos <= length() ? s.find(' ', index(pos)) : std::string::npos;
        pos = blank == std::string::npos ? length() + 1
                                         : static_cast<int>(blank) + 2;
        break;
      }
      case kToggleInsert:
        insert = !insert;
        break;
      case kDeleteAtCursor:
        if (pos <= length()) {
          s.erase(index(pos), 1);
          MoveCursor(fieldColumn, fieldRow);
          ShowText(s + " ");
        }
        break;
      case kStartOfText:
        pos = 1;
        break;
      case kEndOfText:
        pos = length() + 1;
        break;
      default:
        Beep();
        break;
    }
    if (done) {
      // Enter ends the text at the cursor; on the first character it keeps
      // all of it.
      if (pos != 1) s.resize(index(pos));
      MoveCursor(fieldColumn, fieldRow);
      ShowText(s + Spaces(maxLength - length()));
      break;
    }
    MoveCursor(fieldColumn + pos - 1, fieldRow);
  }
  if (newLineAfter) ShowLine("");
}

void DoorKit::AsciiLineInput(std::string& s, int maxLength, bool newLineAfter) {
  std::string buffer;
  for (;;) {
    std::uint8_t key = GetKeyFrom(AsciiKeys(), false);
    if (key == kCr) break;
    if (key == kBs) {
      if (buffer.empty()) {
        Beep();
        continue;
      }
      buffer.pop_back();
      SendText("\b");
      if (s_.localEcho) {
        screen_.Write("\b");
        screen_.Write(" ");
        screen_.Write("\b");
      }
      continue;
    }
    if (static_cast<int>(buffer.size()) >= maxLength) {
      Beep();
      continue;
    }
    ShowText(std::string(1, static_cast<char>(key)));
    buffer += static_cast<char>(key);
  }
  if (buffer.empty())
    ShowText(s + Spaces(maxLength - static_cast<int>(s.size())));
  else
    s = buffer;
  if (newLineAfter) ShowLine("");
}

std::int32_t DoorKit::InputNumber(std::int32_t low, std::int32_t high,
                                  std::int32_t defaultValue) {
  const bool asciiCaller = Remote() && !Ansi();
  for (;;) {
    const int fieldColumn = CursorColumn();
    const int fieldRow = CursorRow();
    std::string buffer;
    for (;;) {
      std::uint8_t key = GetKeyFrom(
          buffer.empty() ? "+-0123456789\r" : "0123456789\r\b", false);
      if (key == kBs) {
        buffer.pop_back();
        if (asciiCaller) SendText("\b");
        MoveCursor(CursorColumn() - 1, CursorRow());
        ShowText(" ");
        if (asciiCaller) SendText("\b");
        MoveCursor(CursorColumn() - 1, CursorRow());
        continue;
      }
      if (key == kCr) {
        if (buffer == "+" || buffer == "-") {
          Beep();
          continue;
        }
        break;
      }
      if (buffer.size() >= 11) {
        Beep();
        continue;
      }
      ShowText(std::string(1, static_cast<char>(key)));
      buffer += static_cast<char>(key);
    }

    std::int32_t value = 0;
    std::string_view digits = buffer;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
    std::size_t shown = buffer.size();
    if (digits.empty() || error != std::errc() ||
        end != digits.data() + digits.size()) {
      value = defaultValue;
      ShowText(NumText(defaultValue));
      shown += NumText(defaultValue).size();
    }
    if (value >= low && value <= high) return value;
    if (!asciiCaller) {
      MoveCursor(fieldColumn, fieldRow);
      ShowText(Spaces(static_cast<int>(shown)));
      MoveCursor(fieldColumn, fieldRow);
    } else {
      ShowLine("");
      ShowLine(" It needs to be between " + NumText(low) + " and " +
               NumText(high) + ".  Re-Enter.");
      ShowText(": ");
    }
  }
}

}  // namespace murivane::doorkit
