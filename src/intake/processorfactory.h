#pragma once

#include <QString>

#include <memory>

class CopyFileProcessor;
class ManagedObject;
class ManagedObjectContext;

// The delivery processors a destination's one-letter kind selects.
enum class ProcessorKind {
    Plugin,  // "X"
    Dropbox, // "D"
    ITunes,  // "I"
    Kindle,  // "K"
    IBooks,  // "B"
    Open,    // "O"
    Mail,    // "M"
    PrintOn, // "P"
    Copy,    // anything else
};

// The processor kind of a destination's type code (compared exactly).
ProcessorKind processorKindForType(const QString &type);

// A new processor of the kind; an unknown code gets the folder copy.
std::unique_ptr<CopyFileProcessor> createProcessor(ProcessorKind kind);

// The first Destination record, in the store's fetch order, whose recid or else whose name equals
// the text exactly; null for an empty text, no match, or no context. Answers are kept until the
// context reports a change to its records (main thread only).
ManagedObject *destinationForName(ManagedObjectContext *context, const QString &name);

// A new processor for the destination the text names, configured from the record (do_compress,
// do_overwrite, tranform, name_pattern, config, in that order; an absent boolean is false) and
// knowing the record's recid; null when the text names no destination.
std::unique_ptr<CopyFileProcessor> copyProcessorForName(ManagedObjectContext *context, const QString &name);
