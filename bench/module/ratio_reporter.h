#pragma once
// A console reporter that also keeps every run's counters, so a benchmark's main can print
// ratios of this one run after the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Vexa::bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& runs) override
  {
    // The median of repetitions when there are some, else the one run; a benchmark that
    // computes a "min" statistic (reported after the median) is taken at its minimum.
    for (const Run& run : runs) {
      const std::string key = Key(run);
      const bool median =
          run.run_type == Run::RT_Aggregate && (run.aggregate_name == "median" || run.aggregate_name == "min");
      if (run.error_occurred || (!median && run.run_type != Run::RT_Iteration) ||
          (!median && medians.count(key) != 0)) {
        continue;
      }
      if (median) {
        medians.insert(key);
      }
      auto& kept = counters[key];
      for (const auto& [name, counter] : run.counters) {
        kept[name] = counter.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  /// A run by its function name and arguments, e.g. "instances_steady/16".
  static std::string Key(const Run& run)
  {
    const auto& n = run.run_name;
    return n.args.empty() ? n.function_name : n.function_name + "/" + n.args;
  }

  /// Counter `name` of run `run` (its Key); false when the run or the counter is missing.
  bool Counter(const std::string& run, const std::string& name, double& value) const
  {
    const auto r = counters.find(run);
    if (r == counters.end()) {
      return false;
    }
    const auto c = r->second.find(name);
    if (c == r->second.end()) {
      return false;
    }
    value = c->second;
    return true;
  }

  /// Counter `name` of run a over the same counter of run b.
  void PrintRatio(const char* what, const std::string& a, const std::string& b, const std::string& name) const
  {
    double va = 0, vb = 0;
    if (!Counter(a, name, va) || !Counter(b, name, vb) || vb <= 0) {
      std::printf("%-72s n/a\n", what);
      return;
    }
    std::printf("%-72s %.3f\n", what, va / vb);
  }

  /// Counter `a` of run `run` over its counter `b`.
  void PrintCounterRatio(const char* what, const std::string& run, const std::string& a, const std::string& b) const
  {
    double va = 0, vb = 0;
    if (!Counter(run, a, va) || !Counter(run, b, vb) || vb <= 0) {
      std::printf("%-72s n/a\n", what);
      return;
    }
    std::printf("%-72s %.3f (%.2f ms of %.2f ms)\n", what, va / vb, va * 1e3, vb * 1e3);
  }

private:
  std::map<std::string, std::map<std::string, double>> counters;
  std::set<std::string> medians;
};

}  // namespace Vexa::bench
