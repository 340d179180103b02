#include "testing/power_cut/power_log.h"

#include <charconv>
#include <functional>
#include <map>
#include <stdexcept>

namespace murivane::testing::power_cut {
namespace {

[[noreturn]] void Malformed(std::size_t line, std::string_view why) {
  throw std::runtime_error("power-cut log line " + std::to_string(line) + ": " +
                           std::string(why));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char HexByte(std::string_view two, std::size_t line) {
  int high = HexValue(two[0]), low = HexValue(two[1]);
  if (high < 0 || low < 0) Malformed(line, "a bad hex digit");
  return static_cast<char>(high * 16 + low);
}

std::string Bytes(std::string_view hex, std::size_t line) {
  if (hex.size() % 2 != 0) Malformed(line, "an odd number of hex digits");
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2)
    out.push_back(HexByte(hex.substr(i, 2), line));
  return out;
}

std::string Text(std::string_view escaped, std::size_t line) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '%') {
      out.push_back(escaped[i]);
      continue;
    }
    if (i + 2 >= escaped.size()) Malformed(line, "a cut-off escape");
    out.push_back(HexByte(escaped.substr(i + 1, 2), line));
    i += 2;
  }
  return out;
}

std::int64_t Number(std::string_view text, std::size_t line) {
  std::int64_t value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    Malformed(line, "a bad number");
  return value;
}

using Setter =
    std::function<void(PowerRecord&, std::string_view, std::size_t line)>;

Setter TextKey(std::string PowerRecord::*field) {
  return [field](PowerRecord& r, std::string_view v, std::size_t line) {
    r.*field = Text(v, line);
  };
}

Setter NumberKey(std::int64_t PowerRecord::*field) {
  return [field](PowerRecord& r, std::string_view v, std::size_t line) {
    r.*field = Number(v, line);
  };
}

Setter FlagKey(bool PowerRecord::*field) {
  return [field](PowerRecord& r, std::string_view v, std::size_t line) {
    r.*field = Number(v, line) != 0;
  };
}

Setter IdentityKey(std::uint64_t PowerRecord::*field) {
  return [field](PowerRecord& r, std::string_view v, std::size_t line) {
    r.*field = static_cast<std::uint64_t>(Number(v, line));
    r.identified = true;
  };
}

const std::map<std::string_view, Setter>& Keys() {
  static const std::map<std::string_view, Setter> keys = {
      {"pid", NumberKey(&PowerRecord::pid)},
      {"call", TextKey(&PowerRecord::call)},
      {"path", TextKey(&PowerRecord::path)},
      {"to", TextKey(&PowerRecord::to)},
      {"why", TextKey(&PowerRecord::why)},
      {"data", [](PowerRecord& r, std::string_view v,
                  std::size_t line) { r.data = Bytes(v, line); }},
      {"dev", IdentityKey(&PowerRecord::device)},
      {"ino", IdentityKey(&PowerRecord::inode)},
      {"fd", NumberKey(&PowerRecord::fd)},
      {"newfd", NumberKey(&PowerRecord::newFd)},
      {"off", NumberKey(&PowerRecord::offset)},
      {"len", NumberKey(&PowerRecord::length)},
      {"size", NumberKey(&PowerRecord::size)},
      {"mode", NumberKey(&PowerRecord::mode)},
      {"flags", NumberKey(&PowerRecord::flags)},
      {"dir", FlagKey(&PowerRecord::directory)},
      {"created", FlagKey(&PowerRecord::created)},
      {"truncated", FlagKey(&PowerRecord::truncated)},
      {"sync", FlagKey(&PowerRecord::sync)},
      {"exchange", FlagKey(&PowerRecord::exchange)},
  };
  return keys;
}

PowerRecord ParseLine(std::string_view text, std::size_t line) {
  PowerRecord record;
  record.line = line;
  std::size_t space = text.find(' ');
  record.op = std::string(text.substr(0, space));
  while (space != std::string_view::npos) {
    text.remove_prefix(space + 1);
    space = text.find(' ');
    std::string_view field = text.substr(0, space);
    std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) Malformed(line, "a field without =");
    auto key = Keys().find(field.substr(0, equals));
    if (key == Keys().end()) Malformed(line, "an unknown key");
    key->second(record, field.substr(equals + 1), line);
  }
  if (record.op.empty()) Malformed(line, "no op");
  return record;
}

}  // namespace

std::vector<PowerRecord> ParsePowerLog(std::string_view text) {
  std::vector<PowerRecord> records;
  std::size_t line = 0;
  while (!text.empty()) {
    ++line;
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
      Malformed(line, "a record without its end of line");
    records.push_back(ParseLine(text.substr(0, end), line));
    text.remove_prefix(end + 1);
  }
  return records;
}

}  // namespace murivane::testing::power_cut
