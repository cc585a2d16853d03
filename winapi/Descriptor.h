// Owning a file descriptor the RAII way, for the code that works below Qt's files:
// the child start, the WiX tool stand-ins and the folder lock.
#pragma once

namespace winapi {

// Owns one descriptor: closed when it goes, or by reset().
struct Descriptor
{
    int fd = -1;

    Descriptor() = default;
    explicit Descriptor(int owned) : fd(owned) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }
    void reset();
};

// A pipe whose ends close at exec; false (errno set) when none can be made.
bool makePipe(Descriptor &read, Descriptor &write);

} // namespace winapi
