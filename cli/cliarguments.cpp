/*
 * Turns the command line into a CliOptions, or into a text saying what is wrong with it, and
 * composes the help texts. Parsing goes in two stages: parseArguments first walks the arguments
 * from left to right, storing values and noting which options came, then judges the options
 * against the command. The second stage has to wait for the end of the walk, because an option may
 * stand before its command. Two tables give the spellings, and commandsOf says which command takes
 * which option, so a new option needs an entry in both, a case in the switch and a line in the
 * help.
 */
#include "cliarguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace {

// The bound fits in an int, so the cast that stores --count after its range check loses nothing.
constexpr int kMostReadings = 1'000'000;
// In seconds: 24 * 3600 = 86400, one day.
constexpr long long kLongestTimeout = 24 * 3600;

struct CommandName {
    CliCommand command;
    std::string_view name;
};
// Names are compared exactly, so "Measure" is an unknown command. None has no entry: it means that
// no command has been read yet.
constexpr CommandName kCommands[] = {{CliCommand::Ports, "ports"},
                                     {CliCommand::Display, "display"},
                                     {CliCommand::Measure, "measure"},
                                     {CliCommand::Download, "download"},
                                     {CliCommand::Settings, "settings"}};

// One value per meaning, not per spelling: --help and -h share Help. The checks for repeated and
// misplaced options compare these values, not the text typed.
enum class Option {
    Help,
    Version,
    Port,
    Json,
    Csv,
    Cgats,
    Follow,
    Count,
    Out,
    Format,
    Standard,
    Record,
    Job,
    Trace,
    Timeout,
};
struct OptionName {
    Option option;
    std::string_view name;
    // Decides whether the parser consumes a value. With true, the next argument is taken unless
    // the option has an equals sign; with false, an equals sign is an error.
    bool takesValue;
};
// The parser looks options up by their exact spelling, so "--cou" is not taken for --count. Error
// messages look up the other way, by value, and get the first spelling listed; that search relies
// on every Option having an entry here.
constexpr OptionName kOptions[] = {
    {Option::Help, "--help", false},        {Option::Help, "-h", false},
    {Option::Version, "--version", false},  {Option::Version, "-v", false},
    {Option::Port, "--port", true},         {Option::Json, "--json", false},
    {Option::Csv, "--csv", false},          {Option::Cgats, "--cgats", false},
    {Option::Follow, "--follow", false},    {Option::Count, "--count", true},
    {Option::Out, "--out", true},           {Option::Format, "--format", true},
    {Option::Standard, "--standard", true}, {Option::Record, "--record", false},
    {Option::Job, "--job", true},
    {Option::Trace, "--trace", true},       {Option::Timeout, "--timeout", true},
};

// The number must fill the whole text: "12" gives 12, while "", "12s", " 12" and "+12" give
// nothing, as does a number too large for long long. A minus sign is accepted, so callers check
// the range themselves.
std::optional<long long> wholeNumber(std::string_view text)
{
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 127 become where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Serves both --format and the ending of a file name, whatever the case of the letters. The
// endings jsonl and cgt are known to fileFormatOfName alone, so "--format jsonl" is refused.
std::optional<FileFormat> formatNamed(std::string_view name)
{
    const std::string n = lower(name);
    if (n == "tnd")
        return FileFormat::Tnd;
    if (n == "csv")
        return FileFormat::Csv;
    if (n == "json")
        return FileFormat::Json;
    if (n == "xlsx")
        return FileFormat::Xlsx;
    if (n == "cgats")
        return FileFormat::Cgats;
    return std::nullopt;
}

// The commands an option is for; empty: every command.
std::span<const CliCommand> commandsOf(Option option)
{
    // The arrays are static because the function returns a span, which merely points at them;
    // ordinary local arrays would be gone when the caller looks.
    static constexpr CliCommand meter[] = {CliCommand::Display, CliCommand::Measure,
                                           CliCommand::Download, CliCommand::Settings};
    static constexpr CliCommand readings[] = {CliCommand::Measure, CliCommand::Download};
    static constexpr CliCommand display[] = {CliCommand::Display};
    static constexpr CliCommand measure[] = {CliCommand::Measure};
    static constexpr CliCommand download[] = {CliCommand::Download};
    switch (option) {
    case Option::Port:
    case Option::Trace:
    case Option::Timeout:
        return meter;
    case Option::Cgats:
    case Option::Standard:
    case Option::Record:
    case Option::Job:
        return readings;
    case Option::Follow:
        return display;
    case Option::Count:
        return measure;
    case Option::Out:
    case Option::Format:
        return download;
    default:
        break;
    }
    // Help, Version, Json and Csv end up here. The empty span reads as "no restriction" in
    // parseArguments, so an option added to the enum but forgotten in the switch would be accepted
    // with every command.
    return {};
}

} // namespace

std::string_view commandName(CliCommand command)
{
    for (const auto &c : kCommands)
        if (c.command == command)
            return c.name;
    return {};
}

std::optional<FileFormat> fileFormatOfName(std::string_view fileName)
{
    // The directory is cut off first, so that a dot in it is not taken for an ending:
    // "run.csv/data" has the base "data" and therefore no format.
    const std::size_t slash = fileName.find_last_of('/');
    const std::string_view base =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    // A dot in first place marks a hidden file, not an ending: ".csv" names no format, while
    // "a.b.CSV" gives Csv from its last dot. A name ending in a dot has an empty suffix, which
    // formatNamed does not know.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    const std::string suffix = lower(base.substr(dot + 1));
    if (suffix == "jsonl")
        return FileFormat::Json;
    if (suffix == "cgt")
        return FileFormat::Cgats;
    return formatNamed(suffix);
}

StandardChoice splitStandardChoice(std::string_view text, bool (*fileExists)(const std::string &))
{
    // Searching from the end lets the file's name contain a '#' itself: "a#b#Red" gives the file
    // "a#b" and the name "Red". If a file called "a#b#Red" exists, the whole text is the file and
    // the name stays empty. A null fileExists skips that question, and "lab.csv#" yields an empty
    // name, as if none were given.
    const std::size_t hash = text.find_last_of('#');
    if (hash == std::string_view::npos || (fileExists && fileExists(std::string(text))))
        return {std::string(text), {}};
    return {std::string(text.substr(0, hash)), std::string(text.substr(hash + 1))};
}

ParsedArguments parseArguments(std::span<const std::string> arguments)
{
    ParsedArguments parsed;
    CliOptions &o = parsed.options;
    std::vector<Option> given;
    bool formatGiven = false;
    // Returns a copy of what has been parsed so far with the error filled in. The options may then
    // be half set, so a caller has to look at the error before using them.
    const auto fail = [&](std::string why) {
        parsed.error = std::move(why);
        return parsed;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // A lone "-" and an empty argument count as words, not options. As a command they are
        // unknown; the "-" of "--out -" does not come by here, because the option before it has
        // already consumed it.
        if (argument.empty() || argument[0] != '-' || argument == "-") {
            if (o.command != CliCommand::None)
                return fail("unexpected argument \"" + argument + "\"");
            // "help" sets the flag without taking the command's place, so "help measure" asks for
            // the help of measure. After a command it is refused by the test above, as in "measure
            // help".
            if (argument == "help") {
                o.help = true;
                continue;
            }
            const auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                            [&](const auto &c) { return c.name == argument; });
            if (known == std::end(kCommands))
                return fail("unknown command \"" + argument + "\"");
            o.command = known->command;
            continue;
        }
        // "--name=value" or "--name value".
        const std::size_t equals = argument.find('=');
        // The first equals sign divides, so the value may contain more of them: "--job=a=b" gives
        // the job "a=b". Without one, equals is npos and substr keeps the whole argument.
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                         [&](const auto &k) { return k.name == name; });
        if (option == std::end(kOptions))
            return fail("unknown option " + std::string(name));
        std::string value;
        // The following argument is taken as it is, even when it starts with a dash. That lets
        // "--out -" work, and "--count -3" reaches the range check; but "--job --record" names the
        // job "--record".
        if (option->takesValue) {
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return fail(std::string(name) + " needs a value");
        } else if (equals != std::string::npos) {
            return fail(std::string(name) + " takes no value");
        }
        // Help and version may be repeated, since a second one changes nothing. Elsewhere a
        // repetition is refused instead of letting the last value win unnoticed.
        if (std::find(given.begin(), given.end(), option->option) != given.end() &&
            option->option != Option::Help && option->option != Option::Version)
            return fail(std::string(name) + " is given twice");
        given.push_back(option->option);

        switch (option->option) {
        case Option::Help:
            o.help = true;
            break;
        case Option::Version:
            o.version = true;
            break;
        case Option::Port:
            if (value.empty())
                return fail("--port needs a device path, COMn or simulator");
            o.port = value;
            break;
        case Option::Json:
        case Option::Csv:
        case Option::Cgats:
            // The three options share one output field, so a second one would overwrite the first.
            // "--json --json" has already failed as given twice; this test catches mixtures such
            // as "--json --csv".
            if (formatGiven)
                return fail("give one of --json, --csv and --cgats");
            formatGiven = true;
            o.output = option->option == Option::Json  ? OutputFormat::Json
                       : option->option == Option::Csv ? OutputFormat::Csv
                                                       : OutputFormat::Cgats;
            break;
        case Option::Follow:
            o.follow = true;
            break;
        case Option::Count: {
            // Zero is valid here and means no limit, unlike for --timeout, which starts at 1.
            const auto n = wholeNumber(value);
            if (!n || *n < 0 || *n > kMostReadings)
                return fail("--count takes a number of readings from 0 (until Ctrl+C) to " +
                            std::to_string(kMostReadings));
            o.count = int(*n);
            break;
        }
        case Option::Out:
            if (value.empty())
                return fail("--out needs a file name (or - for standard output)");
            o.outFile = value;
            break;
        case Option::Format:
            // A format given here goes before the file name's ending: the download checks below
            // consult the name only when this is still unset.
            o.fileFormat = formatNamed(value);
            if (!o.fileFormat)
                return fail("--format takes tnd, csv, json, xlsx or cgats");
            break;
        case Option::Standard:
            if (value.empty())
                return fail("--standard needs a library file (FILE or FILE#NAME)");
            o.standard = value;
            break;
        case Option::Record:
            o.record = true;
            break;
        case Option::Job:
            if (value.empty())
                return fail("--job needs a name");
            o.job = value;
            break;
        case Option::Trace:
            if (value.empty())
                return fail("--trace needs a file name (or - for standard error)");
            o.traceFile = value;
            break;
        case Option::Timeout: {
            const auto n = wholeNumber(value);
            if (!n || *n < 1 || *n > kLongestTimeout)
                return fail("--timeout takes whole seconds from 1 to " +
                            std::to_string(kLongestTimeout));
            o.timeout = std::chrono::seconds(*n);
            break;
        }
        }
    }
    // Help and version leave before the checks that need a command, so "--help" alone is fine and
    // "ports --help --count 3" still gets its help. Errors found during the walk come first,
    // though: "--help --bogus" fails.
    if (o.help || o.version)
        return parsed;
    if (o.command == CliCommand::None)
        return fail("no command given");

    // Each option only where it means something.
    for (const Option option : given) {
        // For example, "measure --out x.csv": commandsOf(Out) holds Download alone, Measure is not
        // in it, and the message reads "--out is not an option of measure".
        const auto commands = commandsOf(option);
        if (!commands.empty() &&
            std::find(commands.begin(), commands.end(), o.command) == commands.end()) {
            const auto named = std::find_if(std::begin(kOptions), std::end(kOptions),
                                            [&](const auto &k) { return k.option == option; });
            return fail(std::string(named->name) + " is not an option of " +
                        std::string(commandName(o.command)));
        }
    }
    if (!o.job.empty() && !o.record)
        return fail("--job names the records' job: give --record too");
    // The order of these steps matters. The file name supplies a missing format first, so that the
    // conflict test sees the format of "--out a.csv" too and refuses "--out a.csv --json". The
    // workbook test must precede the conversion to an output format, which has no case for a
    // workbook.
    if (o.command == CliCommand::Download) {
        if (!o.fileFormat && o.outputFile()) {
            o.fileFormat = fileFormatOfName(*o.outputFile());
            if (!o.fileFormat)
                return fail("the name " + o.outFile +
                            " says no format: end it in .tnd, .csv, .json, .xlsx or .cgats, or "
                            "give --format");
        }
        if (o.fileFormat && formatGiven)
            return fail("--out's format and --json, --csv or --cgats cannot both be given");
        if (o.fileFormat == FileFormat::Xlsx && !o.outputFile())
            return fail("a workbook is not written to standard output: give --out FILE.xlsx");
        // On standard output, --format csv is --csv (and so on); a data file stays one.
        if (o.fileFormat && !o.outputFile() && *o.fileFormat != FileFormat::Tnd) {
            // Tnd is excluded by the condition and Xlsx has failed above, so the last arm can only
            // be Cgats.
            o.output = *o.fileFormat == FileFormat::Csv    ? OutputFormat::Csv
                       : *o.fileFormat == FileFormat::Json ? OutputFormat::Json
                                                           : OutputFormat::Cgats;
            // Cleared so that one field decides: afterwards fileFormat is set for a download into
            // a file or for tnd on standard output, and empty where o.output says how to print.
            o.fileFormat.reset();
        }
    }
    return parsed;
}

std::string helpText(CliCommand command)
{
    // The shared blocks are std::string, not plain literals, because the returns below join them
    // with +, which two literals do not support. The default of 10 seconds repeats the one in
    // CliOptions and has to change with it.
    const std::string common =
        "  --port PORT        the meter's port: a device path (/dev/ttyUSB0), COMn as\n"
        "                     Tintrix's port window names it, or simulator (a meter\n"
        "                     played inside the program); default: see \"ports\"\n"
        "  --trace FILE       write the line log (every byte, its time and direction)\n"
        "                     to FILE as it goes; - for standard error\n"
        "  --timeout SECONDS  how long the meter may stay silent (default 10)\n";
    const std::string formats =
        "  --json             one JSON object a line\n"
        "  --csv              comma-separated values, a header line first\n";
    // Kept apart from the formats because measure and download alone take these options. The
    // blocks each command appends should stay in step with commandsOf, or the help offers what the
    // parser refuses.
    const std::string judging =
        "  --cgats            ANSI CGATS.17 text, written when the command ends\n"
        "  --standard FILE[#NAME]\n"
        "                     judge each reading against a standard of a library file\n"
        "                     (CGATS or CSV, as the Standards window exports);\n"
        "                     NAME picks one where the file holds several\n"
        "  --record           also keep the readings in the records database, as\n"
        "                     Tintrix keeps them (this PC's, or the lab server's)\n"
        "  --job NAME         the records' job (default: the list's kind and the time)\n";
    switch (command) {
    case CliCommand::Ports:
        return "Usage: tintrix-cli ports [--json|--csv]\n\n"
               "Lists the serial ports the system reports and says which one the other\n"
               "commands use without --port: the port Tintrix opened last, else the only\n"
               "USB adapter, else none. /dev/ttyS* ports (COM1 to COM16) are never\n"
               "picked by themselves: the first is often the machine's console.\n\n" +
               formats;
    case CliCommand::Display:
        return "Usage: tintrix-cli display [--follow] [options]\n\n"
               "Prints the meter's display as Tintrix's main window shows it: the three\n"
               "readouts with their quantities, and the words shown (PASS, WARN, FAIL,\n"
               "MAX, MIN, AVG, SD, TOL, SET, ...); with --follow at every frame, until\n"
               "Ctrl+C.\n\n"
               "  --follow           print every frame\n" +
               formats + common;
    case CliCommand::Measure:
        return "Usage: tintrix-cli measure [--count N] [options]\n\n"
               "Takes readings the way Tintrix's live logging does (handshake, 'G', the\n"
               "meter's 2.5 s, the reading from the next display frame) and prints each\n"
               "with the time its 'G' went out. Ctrl+C stops after the reading in\n"
               "progress.\n\n"
               "  --count N          readings to take (default 1; 0: until Ctrl+C)\n" +
               formats + judging + common;
    case CliCommand::Download:
        return "Usage: tintrix-cli download [--out FILE] [--format FORMAT] [options]\n\n"
               "Downloads the readings stored in the meter. With --out they go into FILE,\n"
               "in the format its name ends in (.tnd data file, .csv, .json, .xlsx\n"
               "workbook, .cgats) or --format says, written whole or not at all;\n"
               "otherwise they are printed. Ctrl+C writes nothing.\n\n"
               "  --out FILE         the file to write (- for standard output)\n"
               "  --format FORMAT    tnd, csv, json, xlsx or cgats\n" +
               formats + judging + common;
    case CliCommand::Settings:
        return "Usage: tintrix-cli settings [options]\n\n"
               "Prints the meter's target and tolerances as Tintrix's settings window\n"
               "shows them; --json and --csv give the exact numbers.\n\n" +
               formats + common;
    case CliCommand::None:
        break;
    }
    // Reached for None, that is, when help is asked for without a command. The lines for --follow,
    // --count and --out stand with their commands, as they mean nothing elsewhere.
    return "Usage: tintrix-cli [options] COMMAND [options]\n\n"
           "The colour meter from the command line, for scripts and lab systems.\n\n"
           "Commands:\n"
           "  ports              list the serial ports and the one used by default\n"
           "  display            print the meter's display (--follow: every frame)\n"
           "  measure            take readings as live logging does (--count N)\n"
           "  download           download the meter's memory (--out FILE)\n"
           "  settings           print the meter's target and tolerances\n\n"
           "Options:\n" +
           formats + judging + common +
           "  -h, --help         this help; COMMAND --help: the command's\n"
           "  -v, --version      the version\n\n"
           "Data goes to standard output, messages to standard error. Exit status:\n"
           "  0 done; 1 a reading did not pass the standard (--standard); 64 usage;\n"
           "  66 no such device; 69 the meter does not answer; 73 the output file\n"
           "  cannot be written; 74 the line was lost; 75 another program holds the\n"
           "  port; 77 no permission for the device; 130 Ctrl+C; 141 standard output\n"
           "  closed; 143 SIGTERM.\n";
}
