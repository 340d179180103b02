#include "wall/door/exit_texts.h"

#include <cstdio>
#include <map>

namespace murivane::wall {
namespace {

const std::map<int, std::string_view>& RunErrorMessages() {
  static const std::map<int, std::string_view> messages = {
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {6, "Bad file handle"},
      {12, "Bad file access code"},
      {15, "Bad drive number"},
      {16, "Can't remove current dir"},
      {17, "Can't rename across drives"},
      {100, "Disk read error, read past eof on Typed File"},
      {101, "Disk write error"},
      {102, "File not assigned"},
      {103, "File not open"},
      {104, "File not open for input"},
      {105, "File not open for output"},
      {106, "Bad numeric format"},
      {150, "Disk is write-protected"},
      {151, "Unknown diskette unit"},
      {152, "Drive not ready"},
      {153, "Unknown command"},
      {154, "CRC error in data"},
      {155, "Bad drive request structure length"},
      {156, "Disk seek error"},
      {157, "Unknown diskette type"},
      {158, "Sector not found"},
      {159, "Printer out of paper"},
      {160, "Device write fault"},
      {161, "Device read fault"},
      {162, "Hardware failure"},
      {200, "Division by zero"},
      {201, "Range check"},
      {202, "Stack overflow"},
      {203, "Heap overflow(Not enough memory to run)"},
      {204, "Bad pointer operation"},
      {205, "Floating point overflow"},
      {206, "Floating point underflow"},
      {207, "Bad floating point operation"},
  };
  return messages;
}

// An error number's message, or the number named as one where the table
// has no message.
std::string MessageForLog(int number) {
  auto found = RunErrorMessages().find(number);
  if (found != RunErrorMessages().end()) return std::string(found->second);
  return "error " + std::to_string(number);
}

std::string_view ClassPrefix(int n) {
  if (n >= 1 && n <= 99) return "DOS ERROR        :";
  if (n >= 100 && n <= 149) return "I/O ERROR        :";
  if (n >= 150 && n <= 199) return "CRITICAL ERROR   :";
  if (n >= 200 && n <= 249) return "FATAL ERROR      :";
  return "UNKNOWN ERROR    :";
}

std::string Hex4(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", value & 0xFFFFu);
  return buf;
}

// CRC-16/CCITT of the file's base name, so that the same source file
// always gives the same segment wherever the tree was built.
unsigned NameChecksum(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  unsigned crc = 0xFFFF;
  for (char c : path) {
    crc ^= static_cast<unsigned>(static_cast<unsigned char>(c)) << 8;
    for (int bit = 0; bit < 8; ++bit)
      crc =
          (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return crc;
}

}  // namespace

ExitTexts TextsForExitCode(int code) {
  switch (code) {
    case 0:
      return {"Returning to BBS, hold on a sec...", "", false, ""};
    case 21:
      return {"Bad or missing Dorinfo file...Returning to BBS", "", false,
              "Bad or missing Dorinfo file"};
    case 22:
      return {"Keyboard Timeout...Returning to BBS", "", false,
              "Keyboard Timeout"};
    case 23:
      return {"Out of Time...Returning to BBS", "", false, "Out of Time"};
    case 24:
      return {"", "Lost Carrier...Returning to BBS", false, "Lost Carrier"};
    case 25:
      return {"Returning to BBS, hold on a sec...", "", false, "Twit Refused"};
    case 26:
      return {"Returning to BBS, hold on a sec...", "Sysop Axed Caller", false,
              "Sysop Axed Caller"};
    case 30:
      return {"", "", true, "IBBS.CFG file missing"};
    default:
      return {"", "", false, ""};
  }
}

std::string RunErrorText(int number) {
  auto found = RunErrorMessages().find(number);
  std::string message = found != RunErrorMessages().end()
                            ? std::string(found->second)
                            : std::to_string(number);
  return std::string(ClassPrefix(number)) + message;
}

std::string ExitReasonText(int code, std::string_view detail) {
  if (!detail.empty()) return std::string(detail);
  std::string_view reason = TextsForExitCode(code).reason;
  if (!reason.empty()) return std::string(reason);
  return MessageForLog(code);
}

std::string CrashReasonText(int number, std::string_view detail) {
  std::string text = "Run-time error: " + MessageForLog(number);
  if (!detail.empty()) text += ": " + std::string(detail);
  return text;
}

std::string StandardErrorLine(std::string_view where, int code,
                              std::string_view reason) {
  std::string line = "muriv: ";
  if (!where.empty()) line += std::string(where) + ": ";
  return line + std::string(reason) + " (exit " + std::to_string(code) + ")\n";
}

std::string ReportDate(const base::LocalTime& t) {
  return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" +
         std::to_string(t.year % 100);
}

std::string ReportTime(const base::LocalTime& t) {
  return std::to_string(t.secondOfDay / 3600) + ":" +
         std::to_string(t.secondOfDay / 60 % 60) + ":" +
         std::to_string(t.secondOfDay % 60);
}

std::string ErrorAddress(const base::SourcePlace& where) {
  return Hex4(NameChecksum(where.file)) + ":" + Hex4(where.line);
}

std::vector<std::string> CrashReport(const base::LocalTime& when, int number,
                                     const base::SourcePlace& where) {
  return {"Date : " + ReportDate(when) + " At " + ReportTime(when),
          RunErrorText(number), "Address of error :" + ErrorAddress(where), ""};
}

void AppendErrorLog(const std::string& path,
                    const std::vector<std::string>& report) {
  std::FILE* log = std::fopen(path.c_str(), "ab");
  if (log == nullptr) return;
  for (const std::string& line : report) {
    std::fwrite(line.data(), 1, line.size(), log);
    std::fwrite("\r\n", 1, 2, log);
  }
  std::fclose(log);
}

}  // namespace murivane::wall
