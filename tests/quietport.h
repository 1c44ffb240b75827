#pragma once

// A line with no meter on it: nothing ever arrives; what is written is kept.
#include "byteport.h"

class QuietPort : public BytePort {
public:
    bool open(std::string *) override { return true; }
    void write(const Bytes &bytes) override { written.insert(written.end(), bytes.begin(), bytes.end()); }
    Bytes readAvailable() override { return {}; }
    void clearInput() override {}
    std::string name() const override { return "Quiet"; }
    Bytes written;
};
