// What the report's tables share: the figures of the run by benchmark name, their formatting,
// and the verdict on a target.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "Report.h"

namespace vekdb_bench {

std::string formatTime(std::optional<double> seconds);
std::string formatRatio(std::optional<double> ratio);
// 45,678 for a count of instructions; "-" when there is none.
std::string formatCount(std::optional<double> count);
// a / b, when both were measured and b is not zero.
std::optional<double> ratio(std::optional<double> a, std::optional<double> b);

class Table {
 public:
  explicit Table(const std::map<std::string, Measurement>& measurements)
      : measurements_(measurements) {}

  // The fastest repetition of "<operation>/<variant>/<size>".
  std::optional<double> time(const std::string& operation, const std::string& variant,
                             const std::string& size) const;
  // How much slower the median repetition was than the fastest: the noise of the figure.
  std::optional<double> spread(const std::string& operation, const std::string& variant,
                               const std::string& size) const;
  std::optional<double> counter(const std::string& name, const std::string& counterName) const;

 private:
  const Measurement* find(const std::string& name) const;

  const std::map<std::string, Measurement>& measurements_;
};

// "met", "MISSED", or "not measured" when a figure is missing (filtered out, failed, or not
// counted); with the worst value seen and the largest spread of the figures compared.
struct Verdict {
  bool measured = true;
  bool met = true;
  std::optional<double> worst;
  std::optional<double> spread;
  void add(std::optional<double> value, double target);
  void addSpread(std::optional<double> value);
  const char* text() const;
  std::string withWorst() const;
  // The worst value and, when there is one, how much the repetitions varied.
  std::string worstAndSpread() const;
};

}  // namespace vekdb_bench
