/*
 * Reads adapters from FASTA files in order, refusing a record whose bases have no complement,
 * names or sequences that repeat (reverse complements included), and, under an optional bound, too
 * many bases in all. The name and sequence maps span every file, so a repeat across files is
 * caught too. Faults are gathered per file and thrown once that file is read through, names before
 * sequences. Once the bound is passed, adapters are dropped and records only counted, and the
 * refusal comes after the last file. ResolveAdapterSource turns an adapters name into its FASTA
 * files, and ReadAdapters chains the two without a bound.
 */
#include "src/tools/split/AdapterReading.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bam/dataset/DataSet.h"
#include "bam/header/BamErrors.h"
#include "bam/io/FastaReader.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Deconcat {
namespace {

// Where a record stands: its file and its number there, from 1.
struct RecordPlace
{
    // `file` indexes the list of FASTA files; `number` restarts at 1 in each file.
    std::size_t file = 0;
    std::size_t number = 0;
    std::string name;
};

std::string RecordText(const RecordPlace& record)
{
    // An unnamed third record reads "3 (no name)".
    return std::to_string(record.number) + " (" +
           (record.name.empty() ? "no name" : Utility::EscapedText(record.name)) + ")";
}

// A record's error: the specified text, then the file and the record, and what is wrong with it.
// `other` is the earlier record it collides with, named with its file when that is another one.
std::string RecordError(const std::string& what, const std::vector<std::string>& files, const RecordPlace& record,
                        const std::string& reason)
{
    return Utility::ErrorText::Headless(what)
        .File(files[record.file])
        .Line("record", RecordText(record))
        .Line("reason", reason);
}

std::string OtherRecordText(const std::vector<std::string>& files, const RecordPlace& record, std::size_t file)
{
    std::string text = "record " + RecordText(record);
    // The earlier record's file is named only when it differs from the current one, so a repeat
    // within one file stays short.
    if (record.file != file) text += " of " + Utility::EscapedText(files[record.file]);
    return text;
}

// The first fault of uniqueness met while a file is read; thrown once the file is exhausted, names
// before sequences.
struct UniquenessFaults
{
    // Each is optional so that only the first fault of its kind in a file is kept; later ones are
    // ignored.
    std::optional<std::string> names;
    std::optional<std::string> sequences;
};

// What a file holds that is too large to be adapters: counted on to its end, nothing kept.
struct Holdings
{
    // Every record is counted, even past the bound, so the refusal can report the full totals of
    // all files.
    std::size_t records = 0;
    std::size_t bases = 0;
    std::size_t longest = 0;

    void Add(std::size_t length)
    {
        ++records;
        bases += length;
        longest = std::max(longest, length);
    }
};

[[noreturn]] void RefuseTooManyBases(const std::vector<std::string>& files, const Holdings& held, std::size_t maxBases)
{
    Utility::ErrorText error{
        BAM::BamErrors::FastaReader,
        "the adapters hold " + std::to_string(held.records) + " records of " + std::to_string(held.bases) +
            " bases in all, the longest of " + std::to_string(held.longest) +
            " bases: more than the k-mer finder takes (at most " + std::to_string(maxBases) +
            " adapter bases in all, for the memory of its index); adapters are the short sequences ligated "
            "between the inserts, tens to a few hundred bases each (a set of a few hundred barcodes fits): "
            "was a reads file given as the adapters?"};
    // Every file is listed, not only the one that crossed the bound.
    for (const std::string& file : files) error.File(file);
    throw std::runtime_error{error};
}

}  // namespace

std::vector<Adapter> ReadAdaptersFromFasta(const std::vector<std::string>& fastaFiles,
                                           std::optional<std::size_t> maxBases)
{
    std::vector<Adapter> adapters;
    // Each name keeps the place of its first record, so every later repeat is reported against
    // that first one.
    std::map<std::string, RecordPlace> names;
    // Each sequence and reverse complement, with the record it came from and whether it is the
    // reverse complement.
    std::map<std::string, std::pair<RecordPlace, bool>> sequences;
    Holdings held;
    for (std::size_t file = 0; file < fastaFiles.size(); ++file) {
        BAM::FastaReader reader{fastaFiles[file]};
        BAM::FastaSequence record;
        // Faults are reset for each file, since those of a file are thrown before the next file is
        // opened.
        UniquenessFaults faults;
        std::size_t number = 0;
        while (reader.GetNext(record)) {
            const RecordPlace place{file, ++number, record.Name()};
            held.Add(record.Bases().size());
            // Past the bound only counted: a reads file is refused before its records fill memory.
            if (maxBases && held.bases > *maxBases) {
                // Clearing drops what was kept so far; later records find the vector empty and it
                // is cleared again.
                adapters.clear();
                continue;
            }
            try {
                // The index is the count kept so far, so indices run on across files: with two
                // records in the first file, the first of the second file gets 2. An
                // invalid_argument from building the adapter is rethrown naming the file and
                // record.
                adapters.emplace_back(record.Name(), record.Bases(), static_cast<int32_t>(adapters.size()));
            } catch (const std::invalid_argument& e) {
                throw std::invalid_argument{RecordError(e.what(), fastaFiles, place, "a base without a complement")};
            }
            const Adapter& adapter = adapters.back();
            if (const auto [named, isNew] = names.emplace(adapter.name, place); !isNew && !faults.names) {
                faults.names = RecordError("Adapter names are not unique.", fastaFiles, place,
                                           OtherRecordText(fastaFiles, named->second, file) +
                                               (adapter.name.empty() ? " has no name either" : " has that name too"));
            }
            // After a sequence fault, sequences are no longer checked in this file, but names
            // still are.
            if (faults.sequences) continue;
            const std::string sequencesText =
                "Adapter sequences are not unique. Some of them may be reverse complements.";
            if (adapter.sequence.empty()) {
                faults.sequences = RecordError(sequencesText, fastaFiles, place, "its sequence is empty");
            } else if (adapter.sequence == adapter.reverseComplement) {
                faults.sequences =
                    RecordError(sequencesText, fastaFiles, place, "its sequence is its own reverse complement");
            } else {
                for (const auto& [text, reverse] :
                     {std::pair{adapter.sequence, false}, std::pair{adapter.reverseComplement, true}}) {
                    // Both strands are entered. If record 2 is the reverse complement of record 1,
                    // its forward text meets record 1's reverse entry: the flags differ, so the
                    // fault says "the reverse complement of".
                    const auto [seen, isNew] = sequences.emplace(text, std::pair{place, reverse});
                    // The other strand is still entered even when the first one collided.
                    if (isNew || faults.sequences) continue;
                    const bool complement = reverse != seen->second.second;
                    faults.sequences = RecordError(sequencesText, fastaFiles, place,
                                                   std::string{"its sequence is "} +
                                                       (complement ? "the reverse complement of" : "that of") + " " +
                                                       OtherRecordText(fastaFiles, seen->second.first, file));
                }
            }
        }
        // A file past the bound throws no uniqueness fault, even one found before the bound was
        // crossed; the bases error comes after all files.
        if (maxBases && held.bases > *maxBases) continue;
        if (faults.names) throw std::runtime_error{*faults.names};
        if (faults.sequences) throw std::runtime_error{*faults.sequences};
    }
    if (maxBases && held.bases > *maxBases) RefuseTooManyBases(fastaFiles, held, *maxBases);
    // Without adapters every read would come out whole as non-passing, with exit code 0.
    if (adapters.empty()) {
        Utility::ErrorText error{BAM::BamErrors::FastaReader,
                                 "no adapter in the adapters file (a FASTA record starts with '>'):"};
        for (const std::string& fileName : fastaFiles) error.File(fileName);
        throw std::runtime_error{error};
    }
    return adapters;
}

AdapterSource ResolveAdapterSource(const std::string& adaptersName)
{
    const BAM::DataSet dataset{adaptersName};
    AdapterSource source;
    source.fastaFiles = dataset.ResourceFilenames("fasta");
    // A dataset without a FASTA resource is refused here, before any file is opened.
    if (source.fastaFiles.empty()) {
        throw std::runtime_error{
            Utility::ErrorText{BAM::BamErrors::DataSetIo,
                               "the adapters dataset lists no FASTA file (no resource whose MetaType "
                               "holds \"fasta\"):"}
                .File(adaptersName)};
    }
    return source;
}

std::vector<Adapter> ReadAdapters(const std::string& fileName)
{
    return ReadAdaptersFromFasta(ResolveAdapterSource(fileName).fastaFiles);
}

}  // namespace Veskor::Deconcat
