// Reading the log library stand-in's files back in tests: one record per line, the kind and
// the key=value fields (see hesk/log_format.h). A line that does not have the shape of the
// format makes the record's `wellFormed` false.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ke::test {

struct LogRecord {
    std::string time;
    std::string kind;
    std::map<std::string, std::string> fields;
    bool wellFormed = false;

    const std::string& operator[](const std::string& key) const {
        static const std::string none;
        auto it = fields.find(key);
        return it == fields.end() ? none : it->second;
    }
};

inline LogRecord ParseLogLine(const std::string& line) {
    LogRecord record;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    if (parts.size() < 2 || parts[0].size() != 24 || parts[0].back() != 'Z')
        return record;
    record.time = parts[0];
    record.kind = parts[1];
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const std::size_t eq = parts[i].find('=');
        if (eq == std::string::npos)
            return record;
        record.fields[parts[i].substr(0, eq)] = parts[i].substr(eq + 1);
    }
    record.wellFormed = true;
    return record;
}

inline std::vector<LogRecord> ReadLogFile(const std::string& path) {
    std::vector<LogRecord> records;
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);)
        records.push_back(ParseLogLine(line));
    return records;
}

// Records of the write kinds only (TEXT, VALUE, SCOPE, BYTES, BYTESVALUE).
inline std::vector<LogRecord> WriteRecords(const std::vector<LogRecord>& all) {
    std::vector<LogRecord> out;
    for (const auto& r : all)
        if (r.kind != "START" && r.kind != "STOP" && r.kind.rfind("OPTION", 0) != 0)
            out.push_back(r);
    return out;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace ke::test
