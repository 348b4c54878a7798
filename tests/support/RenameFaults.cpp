#include "tests/support/RenameFaults.h"

namespace Veskor::TestSupport {

std::string FailingRenames(const std::string& numbers) { return "TARNO_TEST_FAILING_RENAMES=" + numbers; }

std::string StopAtRename(long number) { return "TARNO_TEST_STOP_AT_RENAME=" + std::to_string(number); }

std::string FailingCloses(const std::string& part) { return "TARNO_TEST_FAILING_CLOSE=" + part; }

std::string NoNamelessFiles() { return "TARNO_TEST_NO_NAMELESS_FILES=1"; }

std::string StopAtCreate(const std::string& part) { return "TARNO_TEST_STOP_AT_CREATE=" + part; }

std::string RenameFaultsLibrary() { return std::string{"LD_PRELOAD="} + TARNO_RENAME_FAULTS_LIBRARY; }

}  // namespace Veskor::TestSupport
