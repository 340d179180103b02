#include "wall/sysop/user_form.h"

#include "doorkit/door_kit.h"
#include "wall/edit/pickers.h"
#include "wall/sysop/form_browse.h"

namespace murivane::wall::user_form {

using doorkit::NumText;

std::string DateText(const store::StoredDate& d) {
  return NumText(d.month) + "/" + NumText(d.day) + "/" + NumText(d.year);
}

std::optional<store::StoredDate> ReadDate(std::string_view text) {
  const std::size_t first = text.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<int> month = WholeNumber(text.substr(0, first));
  const std::optional<int> day =
      WholeNumber(text.substr(first + 1, second - first - 1));
  const std::optional<int> year = WholeNumber(text.substr(second + 1, 4));
  if (!month || !day || !year || *year == 0) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return store::StoredDate{static_cast<std::uint16_t>(*year),
                           static_cast<std::uint16_t>(*month),
                           static_cast<std::uint16_t>(*day)};
}

std::string_view ColourName(int colour) {
  if (colour < 0 || colour >= static_cast<int>(kColourNames.size()))
    return "Unknown";
  return kColourNames[static_cast<std::size_t>(colour)];
}

std::string FieldText(const store::UserRecord& u, int field) {
  switch (field) {
    case kName:
      return u.name;
    case kLastOn:
      return DateText(u.lastOn);
    case kAccess:
      return std::string(store::AccessName(u.access));
    case kForeKey:
      return doorkit::CharText(u.foreKey);
    case kBackKey:
      return doorkit::CharText(u.backKey);
    case kSpecialKey:
      return doorkit::CharText(u.specialKey);
    case kDefaultFore:
      return std::string(ColourName(u.defaultFore));
    case kDefaultBack:
      return std::string(ColourName(u.defaultBack));
    case kShowDates:
      return std::string(YesNo(u.showDates));
    case kShowAddress:
      return std::string(YesNo(u.showAddress));
    case kLastRead:
      return NumText(u.lastRead);
    default:
      return u.signature;
  }
}

std::array<std::string_view, 7> LevelNames() {
  std::array<std::string_view, 7> names;
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i] = store::AccessName(static_cast<std::uint8_t>(i));
  return names;
}

}  // namespace murivane::wall::user_form
