#include "src/tools/run/RunRefusals.h"

#include "bam/io/IndexedBamWriter.h"
#include "core/runfiles/FolderLocks.h"
#include "core/runfiles/OutputNameRefusals.h"

namespace Veskor::Deconcat {

void RefuseRunFiles(const Utility::RunFiles& files)
{
    Utility::RefuseOutputNameWithoutFileName(files.outputName);
    std::vector<std::string> outputs{files.outputName};
    outputs.insert(outputs.end(), files.outputs.begin(), files.outputs.end());
    Utility::RefuseOutputsThatAreDescriptors(outputs);
    Utility::RefuseNonRegularOutputs({files.outputName});
    // Before any input is read: a name too long for its temporary files would fail at the end.
    Utility::RefuseTooLongOutputNames(files.outputs);
    for (const std::string& bam : files.indexedBams) BAM::IndexedBamWriter::RefuseTooLongFileName(bam);
    Utility::RefuseInputsThatAreNotFiles(files.inputs);
    Utility::RefuseNonRegularOutputs(files.outputs);
    Utility::RefuseOutputsThatAreInputs(files.outputs, files.inputs);
    Utility::RefuseUnusableLockFiles(files.outputs);
}

}  // namespace Veskor::Deconcat
