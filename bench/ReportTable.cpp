/*
 * Formats times, ratios and counts for the report, looks measurements up by name and gathers
 * verdicts against a target. Missing values pass through as empty optionals: a lookup that finds
 * nothing returns one, ratio() hands it on, and the formatters turn it into a dash. A Verdict is
 * fed one value at a time and remembers only the worst and whether any was missing, so the order
 * of adding does not matter.
 */
#include "ReportTable.h"

#include <cmath>
#include <cstdio>

namespace vekdb_bench {

// The unit is chosen before rounding, so 999.6 ns prints as "1000 ns" and not as 1.00 us.
std::string formatTime(std::optional<double> seconds) {
  if (!seconds) return "-";
  char text[32];
  const double s = *seconds;
  if (s < 1e-6) {
    std::snprintf(text, sizeof text, "%.0f ns", s * 1e9);
  } else if (s < 1e-3) {
    std::snprintf(text, sizeof text, "%.2f us", s * 1e6);
  } else if (s < 1) {
    std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", s);
  }
  return text;
}

std::string formatRatio(std::optional<double> ratio) {
  if (!ratio) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *ratio);
  return text;
}

std::string formatCount(std::optional<double> count) {
  if (!count) return "-";
  const bool negative = *count < 0;
  std::string digits = std::to_string(std::llround(std::fabs(*count)));
  // Works from the right, so earlier insertions do not shift later positions: 1234567 becomes
  // 1234,567 and then 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return negative ? "-" + digits : digits;
}

// Empty as well when the divisor is zero or negative, so callers never see an infinite ratio from
// it.
std::optional<double> ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

const Measurement* Table::find(const std::string& name) const {
  const auto found = measurements_.find(name);
  return found == measurements_.end() ? nullptr : &found->second;
}

std::optional<double> Table::time(const std::string& operation, const std::string& variant,
                                  const std::string& size) const {
  const Measurement* measurement = find(operation + "/" + variant + "/" + size);
  if (measurement == nullptr) return std::nullopt;
  return measurement->seconds;
}

std::optional<double> Table::spread(const std::string& operation, const std::string& variant,
                                    const std::string& size) const {
  const Measurement* measurement = find(operation + "/" + variant + "/" + size);
  if (measurement == nullptr || measurement->seconds <= 0 || measurement->medianSeconds <= 0) {
    return std::nullopt;
  }
  // How much slower the median was than the fastest: 1.1 ms against 1.0 ms gives 0.1. Without
  // repetitions the median is 0 and the guard above returns empty.
  return measurement->medianSeconds / measurement->seconds - 1;
}

std::optional<double> Table::counter(const std::string& name,
                                     const std::string& counterName) const {
  const Measurement* measurement = find(name);
  if (measurement == nullptr) return std::nullopt;
  const auto value = measurement->counters.find(counterName);
  if (value == measurement->counters.end()) return std::nullopt;
  return value->second;
}

// A value equal to the target still meets it. One missing value marks the verdict unmeasured for
// good, though later values still update the worst.
void Verdict::add(std::optional<double> value, double target) {
  if (!value) {
    measured = false;
    return;
  }
  if (*value > target) met = false;
  if (!worst || *value > *worst) worst = value;
}

void Verdict::addSpread(std::optional<double> value) {
  if (value && (!spread || *value > *spread)) spread = value;
}

// A missing value outranks a missed target, so a partly measured set never reads as met or missed.
const char* Verdict::text() const { return !measured ? "not measured" : met ? "met" : "MISSED"; }

std::string Verdict::withWorst() const {
  std::string result = text();
  return worst ? result + " (worst " + formatRatio(worst) + ")" : result;
}

std::string Verdict::worstAndSpread() const {
  if (!worst) return "not measured";
  std::string result = "worst " + formatRatio(worst);
  if (spread) {
    char noise[64];
    std::snprintf(noise, sizeof noise, ", median repetition up to %.0f%% slower than the fastest",
                  *spread * 100);
    result += noise;
  }
  return result;
}

}  // namespace vekdb_bench
