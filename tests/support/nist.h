// NIST's statistical reference datasets as tests/data/nist keeps them: "# key: value" header
// lines (the certified values as NIST prints them), then one value, or an "x y" pair, per line.
// And the log relative error by which results are scored against the certified values.
#ifndef QAL_TESTS_SUPPORT_NIST_H
#define QAL_TESTS_SUPPORT_NIST_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qal::test {

struct NistData {
  std::map<std::string, std::string> header;  // "certified mean" -> "-177.435000000000"
  std::vector<double> x;                      // the first column (a univariate set's values)
  std::vector<double> y;                      // the second column, where there is one

  // The header's value for `key` as a double; NaN when the header has none.
  double Number(const std::string& key) const {
    const auto it = header.find(key);
    return it == header.end() ? NAN : std::strtod(it->second.c_str(), nullptr);
  }
  // A polynomial set's degree; -1 for a univariate set.
  int Degree() const {
    const auto it = header.find("degree");
    return it == header.end() ? -1 : std::atoi(it->second.c_str());
  }
  // A polynomial set's certified coefficients B0 .. B(degree).
  std::vector<double> CertifiedCoefficients() const {
    std::vector<double> coefficients;
    for (int k = 0; k <= Degree(); ++k) {
      coefficients.push_back(Number("certified B" + std::to_string(k)));
    }
    return coefficients;
  }
};

// Reads the file at `path`; false if it cannot be read, has a malformed line or no values.
inline bool ReadNist(const std::string& path, NistData& data) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const size_t key = line.find_first_not_of(" ", 1);
      const size_t value = line.find_first_not_of(" ", colon + 1);
      data.header[line.substr(key, colon - key)] =
          value == std::string::npos ? "" : line.substr(value);
      continue;
    }
    std::istringstream fields(line);
    double a = 0.0, b = 0.0;
    if (!(fields >> a)) return false;
    data.x.push_back(a);
    if (fields >> b) data.y.push_back(b);
  }
  return !data.x.empty() && (data.y.empty() || data.y.size() == data.x.size());
}

// The log relative error: the number of correct significant digits of `computed`,
// -log10(|computed - certified| / |certified|), formed in extended precision and held to the 15
// digits that NIST certifies: 15 for an exact result, 0 for a NaN or an error of 100 % or more.
// Against a certified 0 the absolute error counts instead.
inline double Lre(double computed, double certified) {
  if (std::isnan(computed)) return 0.0;
  long double error = std::fabs(static_cast<long double>(computed) - certified);
  if (error == 0.0L) return 15.0;
  if (certified != 0.0) error /= std::fabs(static_cast<long double>(certified));
  return static_cast<double>(std::clamp(-std::log10(error), 0.0L, 15.0L));
}

}  // namespace qal::test

#endif
