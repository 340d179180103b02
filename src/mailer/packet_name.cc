#include "mailer/packet_name.h"

#include <cstdio>

#include "mailer/fido_address.h"

namespace murivane::mailer {
namespace {

constexpr std::size_t kPartLength = 16;
constexpr std::size_t kNameLength = 8;

}  // namespace

std::string MakePacketName(std::string_view destination,
                           const base::LocalTime& now,
                           std::string_view extension) {
  std::string a;
  for (char c : destination)
    if (c != ':' && c != '/' && c != '.') a += c;
  a = a.substr(0, kPartLength);
  int second = now.secondOfDay;
  std::string t = std::to_string(second / 3600) +
                  std::to_string(second / 60 % 60) +
                  std::to_string(second % 60) + std::to_string(now.hundredths);
  t = t.substr(0, kPartLength);
  std::string s = std::to_string(NumberOf(t) + NumberOf(a)) + "0";
  std::string n = s.size() > kNameLength
                      ? s.substr(s.size() - kNameLength - 1, kNameLength)
                      : s;
  n.insert(0, kNameLength - n.size(), '0');
  n.replace(0, 2, "MR");
  return n + "." + std::string(extension);
}

std::string NextPacketName(std::string_view name, int step) {
  long digits =
      std::strtol(std::string(name.substr(2, 6)).c_str(), nullptr, 10);
  char six[8];
  std::snprintf(six, sizeof six, "%06ld", (digits + step) % 1000000);
  return "MR" + std::string(six) + std::string(name.substr(kNameLength));
}

}  // namespace murivane::mailer
