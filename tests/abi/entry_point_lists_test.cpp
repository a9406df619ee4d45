// The lists of the 29 entry points that stay written out for their readers (the export map, the
// Windows .def file, exports.txt, the four SQL scripts) against the one registry
// (qal_stat_entry_points.h): the same names, in the registry's order where order means something
// (ordinals are the byte order of the names), with the arguments and results the registry gives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qal_stat_entry_points.h"

namespace {

struct EntryPoint {
  std::string name;
  std::string result;
  std::vector<std::string> arguments;
};

std::vector<std::string> SplitList(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) {
    const size_t first = part.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) continue;
    const size_t last = part.find_last_not_of(" \t\r\n");
    parts.push_back(part.substr(first, last - first + 1));
  }
  return parts;
}

const std::vector<EntryPoint>& Registry() {
  static const std::vector<EntryPoint> kRegistry = [] {
    std::vector<EntryPoint> list;
    // "(Handle, Real)" without its parentheses, split at the commas.
    auto arguments = [](std::string text) {
      return SplitList(text.substr(1, text.size() - 2), ',');
    };
#define QAL_LIST_ENTRY(name, result, args) list.push_back({#name, #result, arguments(#args)});
    QAL_STAT_ENTRY_POINTS(QAL_LIST_ENTRY)
#undef QAL_LIST_ENTRY
    return list;
  }();
  return kRegistry;
}

std::vector<std::string> RegistryNames(const std::string& prefix) {
  std::vector<std::string> names;
  for (const EntryPoint& entry : Registry()) names.push_back(prefix + entry.name);
  return names;
}

std::string Read(const std::string& relativePath) {
  std::ifstream in(std::string(QAL_SOURCE_DIR) + "/" + relativePath);
  EXPECT_TRUE(in.good()) << relativePath;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text without its comments (/* ... */, and lines from `lineComment` on).
std::string WithoutComments(std::string text, const std::string& lineComment) {
  text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
  if (!lineComment.empty()) {
    text = std::regex_replace(text, std::regex(lineComment + "[^\\n]*"), " ");
  }
  return text;
}

std::vector<std::string> Matches(const std::string& text, const std::string& pattern,
                                 std::vector<std::smatch>* found = nullptr) {
  std::vector<std::string> names;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    names.push_back((*it)[1]);
    if (found != nullptr) found->push_back(*it);
  }
  return names;
}

// The declarations of a script by function name (scripts list them by topic, not by name); a
// name declared twice fails.
std::map<std::string, std::smatch> ByName(const std::vector<std::smatch>& found) {
  std::map<std::string, std::smatch> byName;
  for (const std::smatch& declaration : found) {
    EXPECT_TRUE(byName.emplace(declaration[1], declaration).second) << declaration[1] << " twice";
  }
  return byName;
}

std::set<std::string> Keys(const std::map<std::string, std::smatch>& byName) {
  std::set<std::string> keys;
  for (const auto& [name, unused] : byName) keys.insert(name);
  return keys;
}

std::set<std::string> RegistrySet() {
  const std::vector<std::string> names = RegistryNames("");
  return std::set<std::string>(names.begin(), names.end());
}

// How SQL declares each kind of value.
std::string SqlType(const std::string& kind) {
  if (kind == "Real") return "DOUBLE PRECISION";
  if (kind == "TimeStamp") return "TIMESTAMP";
  return "INTEGER";  // Handle, Integer
}

std::string Collapsed(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

TEST(EntryPointRegistry, TwentyNineNamesInByteOrder) {
  const std::vector<std::string> names = RegistryNames("_");
  ASSERT_EQ(names.size(), 29u);
  for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
  for (const EntryPoint& entry : Registry()) {
    for (const std::string& kind : entry.arguments) {
      EXPECT_TRUE(kind == "Handle" || kind == "Integer" || kind == "Real" || kind == "TimeStamp")
          << entry.name << ": " << kind;
    }
  }
}

TEST(EntryPointRegistry, ExportMapListsExactlyTheRegistry) {
  const std::string map = WithoutComments(Read("module/qal_stat.map"), "");
  const std::smatch global = [&] {
    std::smatch m;
    std::regex_search(map, m, std::regex(R"(global:([\s\S]*?)local:)"));
    return m;
  }();
  ASSERT_FALSE(global.empty()) << "no global: section";
  std::vector<std::string> names;
  for (const std::string& name : SplitList(global[1], ';')) names.push_back(name);
  EXPECT_EQ(names, RegistryNames("_"));
}

TEST(EntryPointRegistry, DefFileGivesOrdinalsInByteOrder) {
  const std::string def = WithoutComments(Read("module/qal_stat.def"), ";");
  std::vector<std::smatch> lines;
  const std::vector<std::string> exported = Matches(def, R"((\S+)\s*=\s*(\S+)\s*@(\d+))", &lines);
  EXPECT_EQ(exported, RegistryNames("_"));
  for (size_t i = 0; i < lines.size() && i < Registry().size(); ++i) {
    EXPECT_EQ(lines[i][2], Registry()[i].name) << lines[i][0];
    EXPECT_EQ(lines[i][3], std::to_string(i + 1)) << lines[i][0];
  }
}

TEST(EntryPointRegistry, ExportsListIsTheRegistry) {
  EXPECT_EQ(SplitList(Read("tests/abi/exports.txt"), '\n'), RegistryNames("_"));
}

TEST(EntryPointRegistry, LegacyDeclarationsFollowTheRegistry) {
  const std::string script = WithoutComments(Read("sql/qal_stat.sql"), "");
  std::vector<std::smatch> found;
  const std::vector<std::string> declared = Matches(
      script,
      R"(DECLARE EXTERNAL FUNCTION (\w+)([^;]*?)RETURNS ([A-Z ]+?) (BY VALUE|FREE_IT)\s+ENTRY_POINT '(\w+)' MODULE_NAME '(\w+)';)",
      &found);
  EXPECT_EQ(declared.size(), Registry().size());
  const std::map<std::string, std::smatch> byName = ByName(found);
  EXPECT_EQ(Keys(byName), RegistrySet());
  for (const EntryPoint& entry : Registry()) {
    const auto it = byName.find(entry.name);
    if (it == byName.end()) continue;
    const std::smatch& declaration = it->second;
    std::vector<std::string> expected;
    for (const std::string& kind : entry.arguments) expected.push_back(SqlType(kind) + " NULL");
    std::vector<std::string> got;
    for (const std::string& argument : SplitList(declaration[2], ',')) {
      got.push_back(Collapsed(argument));
    }
    EXPECT_EQ(got, expected) << entry.name;
    EXPECT_EQ(declaration[3], SqlType(entry.result)) << entry.name;
    EXPECT_EQ(declaration[4], entry.result == "TimeStamp" ? "FREE_IT" : "BY VALUE") << entry.name;
    EXPECT_EQ(declaration[5], "_" + entry.name);
    EXPECT_EQ(declaration[6], "qal_stat") << entry.name;
  }
}

TEST(EntryPointRegistry, UdrDeclarationsFollowTheRegistry) {
  const std::string script = WithoutComments(Read("sql/qal_stat_udr.sql"), "");
  std::vector<std::smatch> found;
  const std::vector<std::string> declared = Matches(
      script,
      R"(CREATE FUNCTION (\w+)\s*\(([^)]*)\)\s*RETURNS ([A-Z ]+?)\s+EXTERNAL NAME '(\w+)!(\w+)' ENGINE UDR;)",
      &found);
  EXPECT_EQ(declared.size(), Registry().size());
  const std::map<std::string, std::smatch> byName = ByName(found);
  EXPECT_EQ(Keys(byName), RegistrySet());
  for (const EntryPoint& entry : Registry()) {
    const auto it = byName.find(entry.name);
    if (it == byName.end()) continue;
    const std::smatch& declaration = it->second;
    std::vector<std::string> types;
    for (const std::string& parameter : SplitList(declaration[2], ',')) {
      const std::string text = Collapsed(parameter);
      types.push_back(text.substr(text.find(' ') + 1));  // after the parameter's name
    }
    std::vector<std::string> expected;
    for (const std::string& kind : entry.arguments) expected.push_back(SqlType(kind));
    EXPECT_EQ(types, expected) << entry.name;
    EXPECT_EQ(declaration[3], SqlType(entry.result)) << entry.name;
    EXPECT_EQ(declaration[4], "qal_stat_udr") << entry.name;
    EXPECT_EQ(declaration[5], entry.name);
  }
}

TEST(EntryPointRegistry, DropScriptsDropEveryFunctionOnce) {
  const std::set<std::string> registry = RegistrySet();
  for (const auto& [path, pattern] :
       {std::pair<std::string, std::string>{"sql/qal_stat_drop.sql",
                                            R"(DROP EXTERNAL FUNCTION (\w+);)"},
        {"sql/qal_stat_udr_drop.sql", R"(DROP FUNCTION (\w+);)"}}) {
    const std::vector<std::string> dropped = Matches(WithoutComments(Read(path), ""), pattern);
    EXPECT_EQ(dropped.size(), registry.size()) << path;
    EXPECT_EQ(std::set<std::string>(dropped.begin(), dropped.end()), registry) << path;
  }
}

}  // namespace
