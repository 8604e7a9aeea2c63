// DMU_CLEAN_ITF_ON_CLIENT: read once per form and process, on the form's first computation. Each case runs in a
// fresh child process, so that the value kept by an earlier test cannot answer for it.
#include "ClashSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace clashtest;

namespace {

// Whether the result of one computation of the chosen form was marked as a client-specific computation.
bool Specific(Session& ioSession, bool iListForm) {
  DUVProduct_var a = ioSession.Product("A", "P-A", {Cube(0, 0, 0, 2)});
  DUVProduct_var b = ioSession.Product("B", "P-B", {Cube(1, 0, 0, 2)});
  DUVListValDUVBaseUnknown_var list1 = ListOf({a}), list2 = ListOf({b});
  DUVUnicodeString text;
  DOM_Document result;
  if (iListForm) {
    DUVListValDUVBaseUnknown_var* lists[] = {&list2};
    DUVListValDUVBaseUnknown_var** array = lists;
    MallocText buffer;
    if (FAILED(DUVKelXMLExpImp::CreateClashInstance(ioSession.raw, list1, array, 1, buffer.text, text,
                                                    DUVListValDUVUnicodeString())))
      std::exit(3);
    result = ParseText(buffer.text);
  } else if (FAILED(DUVKelXMLExpImp::CreateClashInstance(ioSession.raw, list1, list2, result, text,
                                                         DUVListValDUVUnicodeString()))) {
    std::exit(3);
  }
  return DOM_Element(result.getDocumentElement().getFirstChild()).getAttribute("Computation").equals("specific");
}

// Exits with 0 when the sequence of answers is the expected one, 1 otherwise.
void Expect(bool iOk) { std::exit(iOk ? 0 : 1); }

class ClashEnvironment : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Set before the first computations: both forms mark their results, also once the variable is gone.
void SetFirst() {
  Settings settings;
  Session session;
  setenv("DMU_CLEAN_ITF_ON_CLIENT", "1", 1);
  const bool single = Specific(session, false);
  const bool list = Specific(session, true);
  unsetenv("DMU_CLEAN_ITF_ON_CLIENT");
  const bool singleAgain = Specific(session, false);
  const bool listAgain = Specific(session, true);
  Expect(single && list && singleAgain && listAgain && !DUVSiMuXMLServices::IsSpecificComputationPending());
}

// Unset at the single form's first computation, set (even empty) at the list form's.
void EachFormOnItsOwn() {
  Settings settings;
  Session session;
  unsetenv("DMU_CLEAN_ITF_ON_CLIENT");
  const bool single = Specific(session, false);
  setenv("DMU_CLEAN_ITF_ON_CLIENT", "", 1);
  const bool singleAgain = Specific(session, false);
  const bool list = Specific(session, true);
  unsetenv("DMU_CLEAN_ITF_ON_CLIENT");
  const bool listAgain = Specific(session, true);
  Expect(!single && !singleAgain && list && listAgain);
}

TEST_F(ClashEnvironment, SetAtTheFirstComputationOfEachForm) {
  EXPECT_EXIT(SetFirst(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClashEnvironment, EachFormKeepsItsOwnValue) {
  EXPECT_EXIT(EachFormOnItsOwn(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
