/*
 * Turns an inventory, or the reason there is none, into metrics text. Each Family begins with its
 * HELP and TYPE lines and gains one line per distinct series, with label values escaped by
 * labelValue. inventoryExposition and failureExposition fill the families and join their texts,
 * the up metric first and the build info last in both. The date helpers serve unixSeconds, which
 * turns the recorded time of the last action into a number.
 */
#include "Exposition.h"

#include <cstdio>
#include <set>
#include <vector>

#include "inspection/DatabaseCheck.h"
#include "util/StringUtils.h"

namespace vekdb_tool {

namespace {

// The name is written as it stands, so it must already be a valid label name; only the value is
// escaped.
struct Label {
  const char* name;
  std::string value;
};

// One metric family: its lines, each series once. Two products whose texts differ only in bytes
// that are not UTF-8 would give one series twice, which a collector refuses as a whole.
class Family {
 public:
  Family(const char* name, const char* help) : name_(name) {
    text_ = std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
  }

  // For the family vekdb_products, the label kind with value orphan and the value "3" give the
  // line vekdb_products{kind="orphan"} 3. Without labels the braces are left out.
  void add(const std::vector<Label>& labels, const std::string& value) {
    std::string series = name_;
    if (!labels.empty()) {
      series += "{";
      for (std::size_t i = 0; i < labels.size(); ++i) {
        series += std::string(i == 0 ? "" : ",") + labels[i].name + "=\"" +
                  labelValue(labels[i].value) + "\"";
      }
      series += "}";
    }
    // The key is the name with its labels but not the value, so when two adds render alike the
    // first value stays and the later one is dropped.
    if (seen_.insert(series).second) text_ += series + " " + value + "\n";
  }

  const std::string& text() const { return text_; }

 private:
  std::string name_;
  std::string text_;
  std::set<std::string> seen_;
};

std::string buildInfo() {
  Family family("vekdb_build_info", "The vekdb tool that wrote these metrics.");
  family.add({{"version", VEKDB_VERSION}}, "1");
  return family.text();
}

std::string up(bool readable) {
  Family family("vekdb_up", "Whether vekdb could read the installation database (1) or not (0).");
  family.add({}, readable ? "1" : "0");
  return family.text();
}

std::string count(std::size_t value) { return std::to_string(value); }

// Digits at `text[at]` onwards, exactly `width` of them.
bool digits(const std::string& text, std::size_t at, std::size_t width, int& value) {
  // Tested before the loop so that a short text is refused instead of read past its end. On a
  // false return, value may hold a partial number.
  if (at + width > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, which puts the leap day at the end: January and February belong
  // to the year before. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306, day
  // of era 135080, and 584388 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  // Division truncates towards zero, so negative years are shifted by 399 first: year -1 falls in
  // era -1, as its year 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Months run from March = 0 to February = 11, and (153 * m + 2) / 5 is the number of days before
  // month m: 31 for April, 61 for May.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + dayOfEra - 719468;
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Needs a month from 1 to 12, which unixSeconds tests earlier in the same condition.
  return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::string labelValue(const std::string& text) {
  std::u16string wide;
  std::string valid;
  // The round trip through UTF-16 replaces what is not valid UTF-8; if either conversion fails,
  // the text is used as it came.
  if (!VAVORadid::StringUtils::utf8ToUtf16(text.c_str(), wide) ||
      !VAVORadid::StringUtils::utf16ToUtf8(wide.c_str(), valid)) {
    valid = text;
  }
  std::string out;
  out.reserve(valid.size());
  char shown[16];
  for (std::size_t at = 0; at < valid.size(); ++at) {
    const auto byte = static_cast<unsigned char>(valid[at]);
    // U+0080 to U+009F are encoded as C2 followed by 80 to 9F. A second byte of A0 or more is a
    // printable character and is copied.
    const bool c1 =
        byte == 0xC2 && at + 1 < valid.size() && static_cast<unsigned char>(valid[at + 1]) < 0xA0;
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '"') {
      out += "\\\"";
    } else if (byte == '\n') {
      out += "\\n";
    } else if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      // The format has no escape for the other controls, which a terminal or a pager showing
      // the file would obey: the value holds the text \x1b instead, as the tool shows it.
      std::snprintf(shown, sizeof shown, "\\\\x%02x", byte);
      out += shown;
    } else if (c1) {
      // The second byte equals the code point here, so C2 9B is shown as 009b. The ++at consumes
      // that byte, and the loop's own step then moves past the pair.
      std::snprintf(shown, sizeof shown, "\\\\u%04x",
                    static_cast<unsigned>(static_cast<unsigned char>(valid[++at])));
      out += shown;
    } else {
      out += valid[at];
    }
  }
  return out;
}

std::optional<int64_t> unixSeconds(const std::string& time) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test stands before the first direct index, so every time[n] after it is in range;
  // digits checks its own bounds.
  if (!digits(time, 0, 4, year) || time.size() < 19 || time[4] != '-' ||
      !digits(time, 5, 2, month) || time[7] != '-' || !digits(time, 8, 2, day) ||
      (time[10] != 'T' && time[10] != 't' && time[10] != ' ') || !digits(time, 11, 2, hour) ||
      time[13] != ':' || !digits(time, 14, 2, minute) || time[16] != ':' ||
      !digits(time, 17, 2, second)) {
    return std::nullopt;
  }
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::size_t at = 19;
  if (at < time.size() && (time[at] == '.' || time[at] == ',')) {
    // At least one digit must follow the separator. The fraction is then dropped, not rounded, so
    // 00.9 counts as 00.
    const std::size_t first = ++at;
    while (at < time.size() && time[at] >= '0' && time[at] <= '9') ++at;
    if (at == first) return std::nullopt;
  }
  int64_t offset = 0;
  if (at < time.size()) {
    const char sign = time[at];
    int offsetHours = 0, offsetMinutes = 0;
    if (sign == 'Z' || sign == 'z') {
      ++at;
    } else if ((sign == '+' || sign == '-') && digits(time, at + 1, 2, offsetHours)) {
      at += 3;
      // The colon is optional but the minutes are not: +02:00 and +0200 are read, +02 alone is
      // refused.
      if (at < time.size() && time[at] == ':') ++at;
      if (!digits(time, at, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
        return std::nullopt;
      }
      at += 2;
      // Taken off at the end, since a zone ahead of UTC shows a later clock: 16:40+02:00 has the
      // offset 7200 and gives 14:40 UTC.
      offset = (int64_t{offsetHours} * 60 + offsetMinutes) * 60 * (sign == '+' ? 1 : -1);
    } else {
      return std::nullopt;
    }
  }
  // Anything left after the zone makes the whole text invalid.
  if (at != time.size()) return std::nullopt;
  return daysFromCivil(year, month, day) * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 +
         second - offset;
}

std::string inventoryExposition(const Inventory& inventory, const std::string& path) {
  const ReferenceGraph& graph = inventory.graph;
  Family database("vekdb_database_info",
                  "The installation database vekdb read, with its layout version.");
  database.add({{"path", path}, {"layout", inventory.layout.value_or("")}}, "1");

  Family products("vekdb_product_installed",
                  "An installed product, and whether it is top-level (nothing uses it).");
  for (const InventoryProduct& each : inventory.products) {
    const Product& product = graph.product(each.id);
    products.add({{"sap_code", product.sapCode},
                  {"version", product.version},
                  {"family", product.familyText},
                  {"top_level", each.topLevel ? "true" : "false"}},
                 "1");
  }

  Family counts("vekdb_products",
                "Installed products, the top-level ones among them, and the orphans that no "
                "top-level product reaches.");
  counts.add({{"kind", "installed"}}, count(inventory.products.size()));
  counts.add({{"kind", "top_level"}}, count(inventory.topLevelCount()));
  counts.add({{"kind", "orphan"}}, count(inventory.orphans.size()));

  Family problems("vekdb_check_problems", "Problems vekdb check finds, per kind.");
  // Kinds with a count of zero are written too, so the set of series stays the same from run to
  // run. problemCounts is indexed in the order of kProblemKinds.
  for (std::size_t kind = 0; kind < VEKWrapper::kProblemKinds.size(); ++kind) {
    problems.add({{"kind", VEKWrapper::kProblemKinds[kind]}}, count(inventory.problemCounts[kind]));
  }

  std::string text = up(true) + database.text() + products.text() + counts.text() + problems.text();
  // A missing time and one that cannot be parsed are treated alike: the family is left out instead
  // of showing a made-up number.
  const std::optional<int64_t> lastAction =
      inventory.lastActionTime ? unixSeconds(*inventory.lastActionTime) : std::nullopt;
  if (lastAction) {
    Family family("vekdb_last_action_timestamp_seconds",
                  "When the newest user action of the database was recorded.");
    family.add({}, std::to_string(*lastAction));
    text += family.text();
  }
  return text + buildInfo();
}

std::string failureExposition(const std::string& reason, const std::string& message) {
  Family error("vekdb_error_info", "Why vekdb could not read the installation database.");
  error.add({{"reason", reason}, {"message", message}}, "1");
  return up(false) + error.text() + buildInfo();
}

}  // namespace vekdb_tool
