// Shared by the commands of duvkel: the errors a command reports, library calls turned into those errors, the
// exit codes, and the text tables the commands print.
#ifndef DUVKEL_TOOL_SUPPORT_H
#define DUVKEL_TOOL_SUPPORT_H

#include <DUVKelXMLExportUtils.h>

#include <ostream>
#include <string>
#include <vector>

namespace duvtool {

// The exit codes of the program.
enum ExitCode : int {
  kExitDone = 0,          // every step done (and for clash: no interference, every product checked)
  kExitFailed = 1,        // bad input, or a step that could not be done
  kExitUsage = 2,         // bad command line
  kExitInterferences = 3  // clash: interferences found, or products that could not be checked
};

// A step that cannot be done: the message names the file or the operation, and the reason.
struct JobError {
  std::string message;
};

// A command line that cannot be run: the message says what is wrong with it.
struct UsageError {
  std::string message;
};

// Runs one library step for iWhat (a file name, usually); the library's errors become a JobError naming it
// (malformed XML with the parser's line and column when it has them: "file:line:column: XML error: ...").
template <class F>
void Guarded(const std::string& iWhat, F&& iStep) {
  try {
    iStep();
  } catch (const DUVXMLParseError& e) {
    const std::string where =
        e.Line() ? ":" + std::to_string(e.Line()) + ":" + std::to_string(e.Column()) : std::string();
    throw JobError{iWhat + where + ": XML error: " + e.ParserMessage()};
  } catch (const DUVError& e) {
    throw JobError{iWhat + ": " + e.what()};
  }
}

// A failed result code becomes a JobError "iWhat: iOperation failed (0x...)".
void Check(HRESULT iResult, const std::string& iWhat, const std::string& iOperation);

// A table printed with its columns aligned by characters (not bytes), two blanks apart.
class Table {
public:
  explicit Table(std::vector<std::string> iHeadings);
  // Adds a row (as many cells as headings).
  void Add(std::vector<std::string> iRow);
  // Rows without the headings.
  int Rows() const { return static_cast<int>(_rows.size()) - 1; }
  // Prints every line with iIndent first (the headings' line too unless iHeadings is false).
  void Print(std::ostream& os, const std::string& iIndent, bool iHeadings = true) const;

private:
  std::vector<std::vector<std::string>> _rows;
};

// "x, y, z" of three coordinates with three decimals.
std::string Triple(double iX, double iY, double iZ);
// The translation of a 12-coefficient position ("-" for none).
std::string Translation(const double* iPosition);
// "identity", or the three axes "Rx (..) Ry (..) Rz (..)" of a 12-coefficient position.
std::string Rotation(const double* iPosition);
// "1 thing" or "2 things".
std::string Count(long long iCount, const std::string& iSingular, const std::string& iPlural);

// The alias of a product ("" when it has none).
std::string AliasOf(const DUVBaseUnknown_var& iProduct);

}  // namespace duvtool

#endif
