// The accuracy study: the NIST Statistical Reference Datasets through the module (and GSL when
// built with it). For the univariate sets it prints the mean (StatMean, gsl_stats_mean) and the
// sample standard deviation (StatStdDevSel, gsl_stats_sd); for the polynomial sets every
// coefficient of the fit at the certified degree (StatLS, gsl_multifit_linear). Output is one
// JSON document on stdout with every value to 17 digits; bench/report turns the values into log
// relative errors against the certified ones, which it reads from the same files.
//
// Usage: qal_accuracy DIRECTORY   (the directory holding Lew.txt, Norris.txt, ...)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "module.h"
#include "nist.h"

#ifdef QAL_HAVE_GSL
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_statistics_double.h>
#endif

namespace {

using bench::Qal;

const char* const kUnivariate[] = {"PiDigits", "Lottery", "Lew",     "Mavro",  "Michelso",
                                   "NumAcc1",  "NumAcc2", "NumAcc3", "NumAcc4"};
const char* const kPolynomial[] = {"Norris",   "Pontius",  "Wampler1", "Wampler2",
                                   "Wampler3", "Wampler4", "Wampler5", "Filip"};

// A data file as the tests read it, and the degree its header gives (polynomial sets).
struct DataSet : qal::test::NistData {
  int32_t degree = 0;
};

bool Read(const std::string& path, DataSet& set) {
  if (!qal::test::ReadNist(path, set)) return false;
  set.degree = std::max(0, set.Degree());
  return true;
}

StatHandle Series(const std::vector<double>& values) {
  const StatHandle h = Qal().StatInit();
  for (const double& v : values) Qal().StatAdd(&h, &v);
  return h;
}

void PrintNumber(double v) {
  if (std::isfinite(v)) {
    std::printf("%.17g", v);
  } else {
    std::printf("null");
  }
}

void PrintList(const std::vector<double>& values) {
  std::printf("[");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) std::printf(", ");
    PrintNumber(values[i]);
  }
  std::printf("]");
}

void Univariate(const DataSet& set) {
  const StatHandle h = Series(set.x);
  std::printf("\"qal\": {\"mean\": ");
  PrintNumber(Qal().StatMean(&h));
  std::printf(", \"sd\": ");
  PrintNumber(Qal().StatStdDevSel(&h));
  std::printf("}");
  Qal().StatFree(&h);
#ifdef QAL_HAVE_GSL
  std::printf(", \"gsl\": {\"mean\": ");
  PrintNumber(gsl_stats_mean(set.x.data(), 1, set.x.size()));
  std::printf(", \"sd\": ");
  PrintNumber(gsl_stats_sd(set.x.data(), 1, set.x.size()));
  std::printf("}");
#endif
}

// Coefficients of x^0 .. x^degree; empty when the fit gives none.
std::vector<double> QalFit(const DataSet& set) {
  const StatHandle hx = Series(set.x), hy = Series(set.y);
  const StatHandle fit = Qal().StatLS(&hx, &hy, &set.degree);
  std::vector<double> c;
  for (int32_t i = 0; fit != 0 && i < Qal().StatCount(&fit); ++i)
    c.push_back(Qal().StatGetItem(&fit, &i));
  Qal().StatFree(&fit);
  Qal().StatFree(&hx);
  Qal().StatFree(&hy);
  return c;
}

#ifdef QAL_HAVE_GSL
std::vector<double> GslFit(const DataSet& set) {
  const std::size_t n = set.x.size(), p = static_cast<std::size_t>(set.degree) + 1;
  gsl_matrix* design = gsl_matrix_alloc(n, p);
  gsl_vector* c = gsl_vector_alloc(p);
  gsl_matrix* covariance = gsl_matrix_alloc(p, p);
  gsl_multifit_linear_workspace* work = gsl_multifit_linear_alloc(n, p);
  for (std::size_t i = 0; i < n; ++i) {
    double power = 1.0;
    for (std::size_t j = 0; j < p; ++j) {
      gsl_matrix_set(design, i, j, power);
      power *= set.x[i];
    }
  }
  gsl_vector_const_view y = gsl_vector_const_view_array(set.y.data(), n);
  double chisq = 0.0;
  std::vector<double> result;
  if (gsl_multifit_linear(design, &y.vector, c, covariance, &chisq, work) == 0) {
    for (std::size_t j = 0; j < p; ++j) result.push_back(gsl_vector_get(c, j));
  }
  gsl_multifit_linear_free(work);
  gsl_matrix_free(covariance);
  gsl_vector_free(c);
  gsl_matrix_free(design);
  return result;
}
#endif

void Polynomial(const DataSet& set) {
  std::printf("\"degree\": %d, \"qal\": ", set.degree);
  PrintList(QalFit(set));
#ifdef QAL_HAVE_GSL
  std::printf(", \"gsl\": ");
  PrintList(GslFit(set));
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 1;
  }
#ifdef QAL_HAVE_GSL
  gsl_set_error_handler_off();
#endif
  const std::string directory = argv[1];
  std::printf("{\"module\": \"%s\", \"sets\": [\n", bench::ModulePath());
  bool first = true;
  auto each = [&](const char* name, bool univariate) {
    DataSet set;
    if (!Read(directory + "/" + name + ".txt", set) ||
        (!univariate && set.y.size() != set.x.size())) {
      std::fprintf(stderr, "cannot read %s/%s.txt\n", directory.c_str(), name);
      return false;
    }
    std::printf("%s  {\"name\": \"%s\", \"kind\": \"%s\", ", first ? "" : ",\n", name,
                univariate ? "univariate" : "polynomial");
    first = false;
    if (univariate) {
      Univariate(set);
    } else {
      Polynomial(set);
    }
    std::printf("}");
    return true;
  };
  bool ok = true;
  for (const char* name : kUnivariate) ok = each(name, true) && ok;
  for (const char* name : kPolynomial) ok = each(name, false) && ok;
  std::printf("\n]}\n");
  return ok ? 0 : 1;
}
