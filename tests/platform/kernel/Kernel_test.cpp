// Kernel services: strings and numbers, lists, the object model, fault injection, trace and temp directory.
#include "DUVKelXMLExportUtils/platform/kernel/DUVBaseUnknown.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVBstr.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVFaultInjection.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVLists.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"
#include "TestSupport.h"
#include "kernel/DUVReplaceFile.h"
#include "kernel/DUVUTF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <random>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Switches the numeric locale to German when it is installed and checks that formatting and
// parsing still use the C locale's point. EXPECT failures do not return early, so the restore
// below is always reached and later tests keep the original locale.
TEST(UnicodeString, NumbersUseTheCLocaleWhateverTheProcessUses) {
  // A null second argument only queries the locale. The returned text may be overwritten by the
  // next setlocale call, so it is copied into a std::string first.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  // setlocale returns nullptr when the locale is not available; the checks then run in whatever
  // locale is current.
  bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  DUVUnicodeString s;
  s.BuildFromNum(2.5, "%f");
  EXPECT_EQ("2.500000", s.ToStdString());
  s.BuildFromNum(-42, "%i");
  EXPECT_EQ("-42", s.ToStdString());
  double d = 0;
  EXPECT_EQ(1, DUVUnicodeString("1.5e3").ConvertToNum(&d, "%le"));
  EXPECT_EQ(1500.0, d);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!german) GTEST_LOG_(INFO) << "de_DE locale not installed; checked in the C locale only";
}

// Each case gives the text, the int expected afterwards and the status expected: 1 when a number
// was read, 0 when refused. 99 is a sentinel meaning the output was left untouched.
TEST(UnicodeString, ConvertToNumLeavesTheValueAloneOnBadText) {
  struct Case {
    const char* text;
    int expectInt;
    int intStatus;
  } cases[] = {{"12", 12, 1},        {" -7", -7, 1},  {"abc", 99, 0},
               {"", 99, 0},          {"12.9", 12, 1}, {"99999999999999999999", 99, 0},
               {"2147483648", 99, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The sentinel is reset for every case, so a refused case shows 99 only if ConvertToNum did
    // not write. For example, "12.9" reads its leading 12 with status 1, while "2147483648" (one
    // past the largest 32-bit int) is refused and leaves 99.
    int v = 99;
    EXPECT_EQ(c.intStatus, DUVUnicodeString(c.text).ConvertToNum(&v, "%d"));
    EXPECT_EQ(c.expectInt, v);
  }
  // The same rule holds for doubles: "x1" has no leading number, so d keeps 4.0.
  double d = 4.0;
  EXPECT_EQ(0, DUVUnicodeString("x1").ConvertToNum(&d, "%le"));
  EXPECT_EQ(4.0, d);
}

// Doubles read as strtod reads them in the "C" locale, bit for bit, over generated text: formatted numbers of every
// magnitude and strings of number characters in any order (partial numbers, several signs, points or exponents).
TEST(UnicodeString, ConvertToNumReadsDoublesAsStrtod) {
  // strtod_l with its own C locale object gives a reference value that does not depend on the
  // process locale.
  const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  ASSERT_NE(c, static_cast<locale_t>(0));
  // A fixed seed produces the same 20000 texts on every run, so a failure can be reproduced from
  // its SCOPED_TRACE text.
  std::mt19937_64 random(20261213);
  const char alphabet[] = "0123456789.-+eE";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (i % 2 == 0) {
      char buffer[64];
      // random() >> 11 keeps 53 bits, and dividing by 2^53 gives a fraction in [0,1). ldexp then
      // scales it by 2^-100 up to 2^99, and the last factor picks a random sign.
      const double value =
          std::ldexp(static_cast<double>(random() >> 11) / 9007199254740992.0, int(random() % 200) - 100) *
          (random() % 2 ? 1 : -1);
      const char* formats[] = {"%f", "%e", "%.17g", "%.3f", "%g"};
      std::snprintf(buffer, sizeof buffer, formats[random() % 5], value);
      text = buffer;
    } else {
      const std::size_t length = 1 + random() % 12;
      // Subtracting one from sizeof alphabet excludes the terminating NUL from the characters
      // drawn.
      for (std::size_t k = 0; k < length; ++k) text += alphabet[random() % (sizeof alphabet - 1)];
    }
    SCOPED_TRACE(text);
    char* end = nullptr;
    // end marks where strtod stopped. If it still equals the start of the text, nothing was
    // converted.
    const double expected = strtod_l(text.c_str(), &end, c);
    double read = 12345.0;
    const int status = DUVUnicodeString(text).ConvertToNum(&read, "%le");
    // The status must be 1 exactly when strtod consumed at least one character. So "1e" reads as 1
    // with status 1, while "--5" converts nothing and must give 0.
    ASSERT_EQ(end != text.c_str() ? 1 : 0, status);
    // Comparing bytes rather than values makes -0.0 and 0.0 count as different, so the sign of
    // zero must match strtod too.
    if (status) ASSERT_EQ(0, std::memcmp(&expected, &read, sizeof read));
    else ASSERT_EQ(12345.0, read);
  }
  freelocale(c);
}

// The UTF-8 size computed ahead is the size both UTF-8 forms take, over generated UTF-16 of every kind of unit
// (ASCII, two- and three-byte characters, pairs, unpaired and reversed surrogates), short and long; the exact form
// reads back unit for unit.
TEST(UTF, SizeAheadMatchesTheConversions) {
  std::mt19937 random(13);
  const char16_t units[] = {u'a', u'\u00E9', u'\u540D', u'\uFFFD', 0xD83D, 0xDD29, 0xDBFF, 0xDC00, u'\n'};
  for (int i = 0; i < 400; ++i) {
    // Every fourth text is up to 2999 units long and the others are up to 11. A length of 0 can be
    // drawn, so empty input is covered. The initial 'a' fill is overwritten unit by unit.
    std::u16string text(static_cast<std::size_t>(random() % (i % 4 == 0 ? 3000 : 12)), u'a');
    for (char16_t& c : text) c = units[random() % (sizeof units / sizeof units[0])];
    std::string exact, plain;
    duv_utf::Utf16ToUtf8Exact(text.data(), text.size(), exact);
    duv_utf::Utf16ToUtf8(text.data(), text.size(), plain);
    // Utf8Size must predict the output size before any conversion, including for the surrogate
    // units in the table.
    ASSERT_EQ(exact.size(), duv_utf::Utf8Size(text.data(), text.size()));
    ASSERT_EQ(plain.size(), exact.size());
    std::u16string back;
    // Decoding the exact form must give back every unit, unpaired and reversed surrogates
    // included, not replacement characters.
    duv_utf::Utf8ToUtf16Exact(exact.data(), exact.size(), back);
    ASSERT_TRUE(back == text);
  }
}

// Each text, from empty through multi-byte UTF-8, goes to a BSTR and back and must come out byte
// for byte.
TEST(UnicodeString, BSTRRoundTripKeepsNonAsciiText) {
  for (const char* text : {"", "Bolt", "Écrou M8", "螺栓", "\xF0\x9F\x94\xA9"}) {
    BSTR b = nullptr;
    DUVUnicodeString(text).ConvertToBSTR(&b);
    // Even the empty text yields a non-null BSTR.
    ASSERT_NE(nullptr, b);
    // The unit just past SysStringLen must be a zero terminator.
    EXPECT_EQ(0, b[SysStringLen(b)]);
    DUVUnicodeString back;
    back.BuildFromBSTR(b);
    EXPECT_EQ(text, back.ToStdString());
    // The BSTR filled by ConvertToBSTR belongs to the caller and is freed here.
    SysFreeString(b);
  }
  BSTR pair = nullptr;
  DUVUnicodeString("\xF0\x9F\x94\xA9").ConvertToBSTR(&pair);  // one code point: a surrogate pair
  EXPECT_EQ(2u, SysStringLen(pair));
  SysFreeString(pair);
}

// DUVBstr holds at most one BSTR. A default-constructed one holds none, and its Text() reads as
// the empty string.
TEST(Bstr, HoldsOneStringAndHandsItOnWhenMoved) {
  const DUVBstr none;
  EXPECT_EQ(nullptr, none.Get());
  EXPECT_EQ("", none.Text().ToStdString());

  DUVBstr made("Écrou M8");
  ASSERT_NE(nullptr, made.Get());
  EXPECT_EQ("Écrou M8", made.Text().ToStdString());
  const unsigned short* held = made.Get();
  // Moving hands over the same pointer without copying the text and leaves the source empty.
  DUVBstr moved(std::move(made));
  EXPECT_EQ(nullptr, made.Get());
  EXPECT_EQ(held, moved.Get());

  const unsigned short units[] = {'a', 'b'};
  // Constructing from a raw BSTR adopts it rather than copying it.
  DUVBstr adopted(SysAllocStringLen(units, 2));
  EXPECT_EQ(2u, SysStringLen(adopted));
  moved = std::move(adopted);  // the string held before is released
  EXPECT_EQ("ab", moved.Text().ToStdString());
  EXPECT_EQ(nullptr, adopted.Get());

  // An out parameter: the string held is released first, the new one is owned.
  BSTR& slot = moved.Out();
  EXPECT_EQ(nullptr, moved.Get());
  DUVUnicodeString("螺栓").ConvertToBSTR(&slot);
  EXPECT_EQ("螺栓", moved.Text().ToStdString());
}

// Positions run from 1 to Size. Both 0 and Size+1 throw DUVIndexError, and Locate answers a
// 1-based position or 0 when the text is absent.
TEST(Lists, AreOneBasedAndRefuseOutOfRangePositions) {
  DUVListValDUVUnicodeString l;
  l.Append("a");
  l.Append("b");
  EXPECT_EQ("b", l[2].ToStdString());
  EXPECT_EQ(2, l.Locate("b"));
  EXPECT_EQ(0, l.Locate("c"));
  EXPECT_THROW(l[0], DUVIndexError);
  EXPECT_THROW(l[3], DUVIndexError);
  DUVListPtr<int> p(0);
  int x = 1;
  p.Append(&x);
  // A null pointer is stored like any other element.
  p.Append(nullptr);
  EXPECT_EQ(&x, p[1]);
  EXPECT_EQ(nullptr, p[2]);
  // Removing position 1 moves the null entry to position 1. With Size now 1, position 2 is out of
  // range and throws.
  p.RemovePosition(1);
  EXPECT_EQ(1, p.Size());
  EXPECT_THROW(p.RemovePosition(2), DUVIndexError);
}

// A small object offering two interfaces, for the object model tests.
class IColour : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(IColour)
  virtual int Colour() = 0;
};
class IShape : public DUVBaseUnknown {
  DUV_DECLARE_INTERFACE(IShape)
  virtual int Sides() = 0;
};
// alive counts the live instances, so the tests can see the moment the last reference destroys the
// object.
class Thing : public DUVObject {
public:
  static int alive;
  Thing() {
    ++alive;
    // Each interface is registered under its ClassId with a tear-off that refers back to this
    // object. Queries for that id are answered through the tear-off.
    Expose(IColour::ClassId(), new ColourItf(this));
    Expose(IShape::ClassId(), new ShapeItf(this));
  }
  ~Thing() override { --alive; }

private:
  struct ColourItf : DUVTearOff<IColour, Thing> {
    using DUVTearOff::DUVTearOff;
    // The fixed answers, 7 and 4, let the test tell which interface a call reached.
    int Colour() override { return 7; }
  };
  struct ShapeItf : DUVTearOff<IShape, Thing> {
    using DUVTearOff::DUVTearOff;
    int Sides() override { return 4; }
  };
};
int Thing::alive = 0;

TEST(ObjectModel, HandlesCountReferencesAndAreNullWithoutTheInterface) {
  // The new object starts with a reference held through t. That reference is released below once
  // the handles hold their own.
  Thing* t = new Thing;
  {
    DUVVar<IColour> colour(t);
    // Built from the IColour handle, this queries the same object for another interface.
    DUVVar<IShape> shape(colour);
    t->Release();  // the handles keep the object alive
    ASSERT_TRUE(colour);
    EXPECT_EQ(7, colour->Colour());
    EXPECT_EQ(4, shape->Sides());
    EXPECT_TRUE(colour.SameObject(shape));
    // RemoveInterface withdraws IShape from the object for queries made after this point.
    static_cast<Thing*>(DUVBaseUnknown_var(colour).Get())->RemoveInterface<IShape>();
    DUVVar<IShape> none(colour);
    EXPECT_FALSE(none);
    // Calling through an empty handle throws DUVNullHandleError instead of dereferencing null.
    EXPECT_THROW(none->Sides(), DUVNullHandleError);
    EXPECT_EQ(4, shape->Sides());  // an existing handle stays valid
    EXPECT_EQ(1, Thing::alive);
  }
  // Leaving the block releases every handle, which destroys the object.
  EXPECT_EQ(0, Thing::alive);
}

// Arm with a count of 1 lets one hit of that name pass before it fires, and other names are
// unaffected. Clear then disarms everything, so the recording section starts fresh.
TEST(FaultInjection, FailsOrRaisesTheArmedCallOnly) {
  DUVFaultInjection::Arm("X::A", DUVFaultMode::Fail, 1);
  EXPECT_FALSE(DUV_FAULT_POINT("X::A"));  // skipped once
  EXPECT_TRUE(DUV_FAULT_POINT("X::A"));
  EXPECT_FALSE(DUV_FAULT_POINT("X::B"));
  DUVFaultInjection::Clear();
  DUVFaultInjection::StartRecording();
  // ArmNth counts hits from 0 regardless of name. P1 is hit 0 and passes, and P2 is hit 1 and
  // raises.
  DUVFaultInjection::ArmNth(1, DUVFaultMode::Raise);
  EXPECT_FALSE(DUV_FAULT_POINT("P1"));
  // Hit is called directly here, and Raise mode surfaces as a DUVError.
  EXPECT_THROW(DUVFaultInjection::Hit("P2"), DUVError);
  // The hit that raised is still recorded, in call order.
  EXPECT_EQ((std::vector<std::string>{"P1", "P2"}), DUVFaultInjection::Recorded());
  DUVFaultInjection::Clear();
  EXPECT_FALSE(DUV_FAULT_POINT("P2"));
}

TEST(Trace, AppendsFormattedLinesAndTreatsArgumentsAsText) {
  std::string file = duvtest::ScratchDir() + "/trace.txt";
  // _TraceFileName points into file's buffer, so it is reset to "" before file goes out of scope.
  _TraceFileName = file.c_str();
  // The %n and %s inside the argument come out literally, because only the first string is used as
  // a format.
  DUVTrace("nom produit1:%s", "alias with %n and %s");
  DUVTrace("plain");
  _TraceFileName = "";
  DUVTrace("dropped");
  // Each call adds one line ending in a newline. Nothing is written while the name is empty, so
  // "dropped" does not appear.
  EXPECT_EQ("nom produit1:alias with %n and %s\nplain\n", duvtest::ReadFile(file));
  _TraceFileName = "/nonexistent/dir/trace.txt";
  DUVTrace("lost");  // a file that cannot be opened drops the line
  // This reset keeps later tests from tracing into a dangling or unusable name.
  _TraceFileName = "";
}

// The temporary directory exists, has mode 0700 and is the same path on every call.
TEST(SystemServices, TempDirectoryIsPrivateAndFileAccessAnswersReadability) {
  std::string dir = DUVGetTempDirectory().ToStdString();
  struct stat st {};
  ASSERT_EQ(0, stat(dir.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0700u, st.st_mode & 0777u);
  EXPECT_EQ(dir, DUVGetTempDirectory().ToStdString());
  std::string f = duvtest::WriteFile("readable.txt", "x");
  // With mode 4, the call returns 0 for the readable file. It returns -1 for a missing file, a
  // null name and a directory, even though this directory is readable by its owner.
  EXPECT_EQ(0, DUVFileAccess(f.c_str(), 4));
  EXPECT_EQ(-1, DUVFileAccess((f + ".missing").c_str(), 4));
  EXPECT_EQ(-1, DUVFileAccess(nullptr, 4));
  EXPECT_EQ(-1, DUVFileAccess(dir.c_str(), 4));
  EXPECT_EQ(nullptr, DUVGetEnv("DUVKEL_SURELY_NOT_SET_VARIABLE"));
}

TEST(SystemServices, SafeFileNamesReplaceSeparatorsAndControlCharacters) {
  const struct {
    std::string name, safe;
  } cases[] = {
      {"Bolt M8.Std", "Bolt M8.Std"},
      {"a/b\\c", "a_b_c"},
      {"tab\there\n", "tab_here_"},
      {std::string("nul\0x", 5), "nul_x"},
      {"del\x7f", "del_"},
      {"Écrou 螺栓", "Écrou 螺栓"},  // bytes of UTF-8 sequences stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.safe, DUVSafeFileName(c.name)) << c.safe;
    // DUVIsFileNameByte must accept every byte exactly when DUVSafeFileName leaves the name
    // unchanged. This ties the predicate to the replacement rule.
    EXPECT_EQ(c.name == c.safe, std::all_of(c.name.begin(), c.name.end(), DUVIsFileNameByte)) << c.safe;
  }
}

// --- replacing a file whole ---

size_t EntriesIn(const std::string& iDirectory) {
  size_t n = 0;
  // exists() follows symbolic links, so a dangling link is not counted.
  for (const auto& entry : std::filesystem::directory_iterator(iDirectory)) n += entry.exists() ? 1 : 0;
  return n;
}

bool WriteText(int iFd, const std::string& iText) {
  // A short write counts as failure; only writing every byte in one call returns true.
  return write(iFd, iText.data(), iText.size()) == static_cast<ssize_t>(iText.size());
}

TEST(ReplaceFile, TakesTheTargetsPlaceOnlyWhenWrittenWhole) {
  const std::string target = duvtest::WriteFileIn(duvtest::ScratchDir(), "doc.xml", "old");
  const std::string directory = std::filesystem::path(target).parent_path().string();

  std::string written;
  // The callback receives the descriptor of the new file and its path. The path is kept to check
  // how it is named.
  EXPECT_TRUE(DUVReplaceFile(target, target + ".tmp", 0600, [&](int iFd, const std::string& iPath) {
    written = iPath;
    return WriteText(iFd, "new");
  }));
  // rfind with position 0 equals 0 only when the path starts with target + ".tmp-", so the given
  // name is used as a prefix followed by more text.
  EXPECT_EQ(0u, written.rfind(target + ".tmp-", 0)) << written;
  EXPECT_EQ("new", duvtest::ReadFile(target));
  struct stat st;
  ASSERT_EQ(0, stat(target.c_str(), &st));
  // Masking with 0777 strips the file-type bits, so the comparison is of permissions only.
  EXPECT_EQ(0600u, st.st_mode & 0777u);
  // One entry means only the target remains; no temporary file is left beside it.
  EXPECT_EQ(1u, EntriesIn(directory));

  // A write that fails, or raises, leaves the target as it was and no new file beside it.
  EXPECT_FALSE(DUVReplaceFile(target, target + ".tmp", 0600, [](int iFd, const std::string&) {
    WriteText(iFd, "partial");
    return false;
  }));
  // An exception from the callback propagates out of DUVReplaceFile unchanged.
  EXPECT_THROW(DUVReplaceFile(target, target + ".tmp", 0600,
                              [](int iFd, const std::string&) -> bool {
                                WriteText(iFd, "partial");
                                throw std::runtime_error("stopped");
                              }),
               std::runtime_error);
  EXPECT_EQ("new", duvtest::ReadFile(target));
  EXPECT_EQ(1u, EntriesIn(directory));

  // No new file can be made: nothing is written.
  bool called = false;
  // The temporary path lies in a directory that does not exist. Creation fails, so false comes
  // back without the callback ever running.
  EXPECT_FALSE(DUVReplaceFile(target, directory + "/missing/doc.tmp", 0600, [&](int, const std::string&) {
    called = true;
    return true;
  }));
  EXPECT_FALSE(called);
  EXPECT_EQ("new", duvtest::ReadFile(target));
}

}  // namespace
