// The user editor's form: where each field of a user record stands on the
// screen, how the form shows its value, and how a typed date is read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "store/records.h"

namespace murivane::wall::user_form {

enum Field {
  kName = 1,
  kSignature,
  kLastOn,
  kAccess,
  kForeKey,
  kBackKey,
  kSpecialKey,
  kDefaultFore,
  kDefaultBack,
  kShowDates,
  kShowAddress,
  kLastRead,
};
constexpr int kFieldCount = kLastRead;

struct FieldPlace {
  std::string_view label;  // at column 1
  int column;              // where the value starts
  int row;
};

constexpr std::array<FieldPlace, kFieldCount> kFields = {{
    {"  Name:", 9, 5},
    {"  Signature:", 14, 6},
    {"  LastOn:", 11, 7},
    {"  Access:", 11, 8},
    {"  Foreground Color Key:", 25, 9},
    {"  Background Color Key:", 25, 10},
    {"  Special Character Key:", 26, 11},
    {"  Default Foreground Color:", 29, 12},
    {"  Default Background Color:", 29, 13},
    {"  Display Message Dates:", 26, 14},
    {"  Display Net Address:", 24, 15},
    {"  LastRead:", 13, 16},
}};

inline const FieldPlace& PlaceOf(int field) {
  return kFields[static_cast<std::size_t>(field - 1)];
}

// month/day/year, as the form shows LastOn.
std::string DateText(const store::StoredDate& d);

// month/day/year; the year is read from the first four characters after
// the second "/". A month outside 1..12 or a day outside 1..31 is refused,
// since the day arithmetic of maintenance counts only real months.
std::optional<store::StoredDate> ReadDate(std::string_view text);

// A colour number's name; "Unknown" for one out of range.
std::string_view ColourName(int colour);

// The value of a field as the form shows it (the signature has colours of
// its own and is shown apart).
std::string FieldText(const store::UserRecord& u, int field);

// The names of the access levels, in their order.
std::array<std::string_view, 7> LevelNames();

}  // namespace murivane::wall::user_form
