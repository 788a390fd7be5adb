#pragma once
// The codes of the host's message table, named in one place. The sources, the engine, the
// session and the headless runs report failures by these codes, and the session's table
// (host/session/host_messages.h) shows the caption and text for each. The numbers are those of
// the table and never change; -1 and -9 have no message.

namespace lumisett::host {

enum class MessageCode : int {
    InputDeviceNotOpened = -2,
    OutputDeviceNotOpened = -3,
    InputFileNotOpened = -4,
    OutputFileNotCreated = -5,
    ReadError = -6,
    WriteError = -7,
    NotEnoughFreeSpace = -8,
    FileTypeNotRecognised = -10,
    SampleWidthNot16Bit = -11,
    RateRefusedByDevice = -12,
    StereoRefusedByDevice = -13,
    DeviceNot16Bit = -14,
};

// The plain number, as failure records and the message table carry it.
constexpr int CodeOf(MessageCode code) {
    return static_cast<int>(code);
}

} // namespace lumisett::host
