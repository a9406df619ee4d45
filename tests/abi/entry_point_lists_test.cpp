// The lists of the 29 entry points that stay written out for their readers (the export map, the
// Windows .def file, exports.txt, the four SQL scripts) against the one registry
// (qal_stat_entry_points.h): the same names, in the registry's order where order means something
// (ordinals are the byte order of the names), with the arguments and results the registry gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "qal_stat.h"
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

// The registry's kinds as the C types of qal_stat.h: every argument passed by address, a
// time-stamp result as a record. Each entry point's declaration must have exactly the signature its
// kinds give, checked when this file compiles.
namespace kinds {
using Handle = StatHandle;
using Integer = int32_t;
using Real = double;
using TimeStamp = StatTimeStamp;
template <typename Kind>
struct Result {
  using type = Kind;
};
template <>
struct Result<TimeStamp> {
  using type = StatTimeStamp*;
};
template <typename ResultKind>
struct Signature {
  template <typename... ArgumentKinds>
  using With = typename Result<ResultKind>::type (*)(const ArgumentKinds*...);
};
#define QAL_CHECK_SIGNATURE(name, result, arguments)                                            \
  static_assert(                                                                                \
      std::is_same_v<decltype(&::name), Signature<result>::With<QAL_STAT_ARGUMENTS arguments>>, \
      #name " is not declared as the registry says");
QAL_STAT_ENTRY_POINTS(QAL_CHECK_SIGNATURE)
#undef QAL_CHECK_SIGNATURE
}  // namespace kinds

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

// The text without its comments (/* ... */, and from `lineComment` to the end of a line), every
// run of white space as one blank.
std::string Plain(const std::string& text, char lineComment = 0) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
      plain += ' ';
    } else if (lineComment != 0 && text[i] == lineComment) {
      const size_t end = text.find('\n', i);
      i = end == std::string::npos ? text.size() : end;
      plain += ' ';
    } else if (std::isspace(static_cast<unsigned char>(text[i]))) {
      if (plain.empty() || plain.back() != ' ') plain += ' ';
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// What stands between `open` and the next `close` after it, trimmed; empty when either is missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t start = text.find(open);
  if (start == std::string::npos) return "";
  const size_t from = start + open.size();
  const size_t end = text.find(close, from);
  if (end == std::string::npos) return "";
  const std::vector<std::string> trimmed = SplitList(text.substr(from, end - from), '\n');
  return trimmed.empty() ? "" : trimmed[0];
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The statements of a script that start with `keywords`, without them. Statements end at a
// semicolon, or at the '^' that a script's SET TERM ^ blocks end with.
std::vector<std::string> Statements(const std::string& script, const std::string& keywords) {
  std::string text = Plain(script);
  std::replace(text.begin(), text.end(), '^', ';');
  std::vector<std::string> found;
  for (const std::string& statement : SplitList(text, ';')) {
    if (StartsWith(statement, keywords + " "))
      found.push_back(statement.substr(keywords.size() + 1));
  }
  return found;
}

// The first word of a declaration: the function's name.
std::string FirstName(const std::string& text) {
  size_t end = 0;
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
    ++end;
  return text.substr(0, end);
}

// The declarations by function name (scripts list them by topic, not by name); a name declared
// twice fails.
std::map<std::string, std::string> ByName(const std::vector<std::string>& declarations) {
  std::map<std::string, std::string> byName;
  for (const std::string& declaration : declarations) {
    const std::string name = FirstName(declaration);
    EXPECT_TRUE(byName.emplace(name, declaration.substr(name.size())).second) << name << " twice";
  }
  return byName;
}

std::set<std::string> Keys(const std::map<std::string, std::string>& byName) {
  std::set<std::string> keys;
  for (const auto& [name, unused] : byName) keys.insert(name);
  return keys;
}

std::set<std::string> RegistrySet() {
  const std::vector<std::string> names = RegistryNames("");
  return std::set<std::string>(names.begin(), names.end());
}

// Every function of the registry declared once in `path` by statements that begin with
// `keyword`, and nothing else; `check` sees each declaration (after its name) beside the
// registry's entry.
template <typename Check>
void ForEachDeclaration(const std::string& path, const std::string& keyword, Check check) {
  const std::vector<std::string> declared = Statements(Read(path), keyword);
  EXPECT_EQ(declared.size(), Registry().size()) << path;
  const std::map<std::string, std::string> byName = ByName(declared);
  EXPECT_EQ(Keys(byName), RegistrySet()) << path;
  for (const EntryPoint& entry : Registry()) {
    const auto it = byName.find(entry.name);
    if (it != byName.end()) check(entry, it->second);
  }
}

// How SQL declares each kind of value.
std::string SqlType(const std::string& kind) {
  if (kind == "Real") return "DOUBLE PRECISION";
  if (kind == "TimeStamp") return "TIMESTAMP";
  return "INTEGER";  // Handle, Integer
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
  const std::string global = Between(Plain(Read("module/qal_stat.map")), "global:", "local:");
  ASSERT_FALSE(global.empty()) << "no global: section";
  EXPECT_EQ(SplitList(global, ';'), RegistryNames("_"));
}

// Each line "_Name = Name @k": the exported name, the C function, the ordinal.
TEST(EntryPointRegistry, DefFileGivesOrdinalsInByteOrder) {
  const std::string def = Read("module/qal_stat.def");
  std::vector<std::string> exported;
  size_t ordinal = 0;
  for (const std::string& line : SplitList(def, '\n')) {
    std::istringstream words(Plain(line, ';'));
    std::string name, equals, function, at;
    if (!(words >> name >> equals >> function >> at) || equals != "=") continue;
    exported.push_back(name);
    ++ordinal;
    EXPECT_EQ(name.substr(1), function) << line;
    EXPECT_EQ(at.substr(1), std::to_string(ordinal)) << line;
    EXPECT_EQ(at[0], '@') << line;
  }
  EXPECT_EQ(exported, RegistryNames("_"));
}

TEST(EntryPointRegistry, ExportsListIsTheRegistry) {
  EXPECT_EQ(SplitList(Read("tests/abi/exports.txt"), '\n'), RegistryNames("_"));
}

// DECLARE EXTERNAL FUNCTION Name TYPE NULL, ... RETURNS TYPE BY VALUE | FREE_IT
//   ENTRY_POINT '_Name' MODULE_NAME 'qal_stat'
TEST(EntryPointRegistry, LegacyDeclarationsFollowTheRegistry) {
  ForEachDeclaration(
      "sql/qal_stat.sql", "DECLARE EXTERNAL FUNCTION",
      [](const EntryPoint& entry, const std::string& text) {
        const std::string declaration = text + " ";
        std::vector<std::string> expected;
        for (const std::string& kind : entry.arguments) expected.push_back(SqlType(kind) + " NULL");
        EXPECT_EQ(SplitList(Between(" " + declaration, " ", "RETURNS "), ','), expected)
            << entry.name;
        const std::string returns = entry.result == "TimeStamp"
                                        ? SqlType(entry.result) + " FREE_IT"
                                        : SqlType(entry.result) + " BY VALUE";
        EXPECT_EQ(Between(declaration, "RETURNS ", " ENTRY_POINT"), returns) << entry.name;
        EXPECT_EQ(Between(declaration, "ENTRY_POINT '", "'"), "_" + entry.name);
        EXPECT_EQ(Between(declaration, "MODULE_NAME '", "'"), "qal_stat") << entry.name;
      });
}

// CREATE FUNCTION Name(Parameter TYPE, ...) RETURNS TYPE
//   EXTERNAL NAME 'qal_stat_udr!Name' ENGINE UDR
TEST(EntryPointRegistry, UdrDeclarationsFollowTheRegistry) {
  ForEachDeclaration(
      "sql/qal_stat_udr.sql", "CREATE FUNCTION",
      [](const EntryPoint& entry, const std::string& declaration) {
        std::vector<std::string> types;
        for (const std::string& parameter : SplitList(Between(declaration, "(", ")"), ',')) {
          types.push_back(parameter.substr(parameter.find(' ') + 1));  // after the parameter's name
        }
        std::vector<std::string> expected;
        for (const std::string& kind : entry.arguments) expected.push_back(SqlType(kind));
        EXPECT_EQ(types, expected) << entry.name;
        EXPECT_EQ(Between(declaration, "RETURNS ", " EXTERNAL NAME"), SqlType(entry.result))
            << entry.name;
        EXPECT_EQ(Between(declaration, "EXTERNAL NAME '", "'"), "qal_stat_udr!" + entry.name);
        EXPECT_TRUE(declaration.ends_with("' ENGINE UDR")) << entry.name;
      });
}

TEST(EntryPointRegistry, DropScriptsDropEveryFunctionOnce) {
  for (const auto& [path, keywords] :
       {std::pair<std::string, std::string>{"sql/qal_stat_drop.sql", "DROP EXTERNAL FUNCTION"},
        {"sql/qal_stat_udr_drop.sql", "DROP FUNCTION"}}) {
    const std::vector<std::string> dropped = Statements(Read(path), keywords);
    EXPECT_EQ(dropped.size(), Registry().size()) << path;
    EXPECT_EQ(std::set<std::string>(dropped.begin(), dropped.end()), RegistrySet()) << path;
  }
}

}  // namespace
