#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// tintrix-cli's command line: one command, and options before or after it.
//
//   tintrix-cli [--port PORT] [--json|--csv|--cgats] [--trace FILE] [--timeout S]
//               COMMAND [its options]
//
// An option's value follows it ("--count 3") or an equals sign ("--count=3").
enum class CliCommand { None, Ports, Display, Measure, Download, Settings };
enum class OutputFormat { Text, Json, Csv, Cgats };
enum class FileFormat { Tnd, Csv, Json, Xlsx, Cgats };

struct CliOptions {
    CliCommand command = CliCommand::None;
    bool help = false;    // --help (of the command, when one is named), or "help"
    bool version = false; // --version
    std::optional<std::string> port;
    OutputFormat output = OutputFormat::Text;
    bool follow = false;                  // display
    int count = 1;                        // measure: readings to take; 0: until Ctrl+C
    std::string outFile;                  // download: empty or "-" for standard output
    std::optional<FileFormat> fileFormat; // download: --format, or from the name
    std::string standard;                 // FILE[#NAME], as given
    bool record = false;
    std::string job; // the records' job (with --record); empty: the list's kind and the time
    std::string traceFile;
    std::chrono::seconds timeout{10}; // how long the meter may stay silent

    // The file to write a download into; nothing for standard output.
    std::optional<std::string> outputFile() const
    {
        if (outFile.empty() || outFile == "-")
            return std::nullopt;
        return outFile;
    }
};

struct ParsedArguments {
    CliOptions options;
    std::string error; // what is wrong, for a usage error; empty when all is well
};

// Reads the arguments after the program's name.
ParsedArguments parseArguments(std::span<const std::string> arguments);

// The format a file's name asks for: .tnd, .csv, .json (or .jsonl), .xlsx, .cgats
// (or .cgt), whatever the case of its letters; nothing for any other name.
std::optional<FileFormat> fileFormatOfName(std::string_view fileName);

// "--standard FILE#NAME": the file and the standard's name (empty when none is
// named). The last '#' divides them, unless the whole text names a file that is
// there (fileExists says so).
struct StandardChoice {
    std::string file;
    std::string name;
};
StandardChoice splitStandardChoice(std::string_view text, bool (*fileExists)(const std::string &));

// The help text: the program's, or a command's.
std::string helpText(CliCommand command);
// The command's name as typed ("download").
std::string_view commandName(CliCommand command);
