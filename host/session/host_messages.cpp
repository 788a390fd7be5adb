/*
 * Maps a numeric failure code to the caption and text the user sees, and shows that pair through
 * the platform message layer. HostMessageFor casts the number to MessageCode and returns a fixed
 * pair of string literals for each named code. Any other number, such as -1, -9 or a positive
 * value, gets no message. Because the strings are literals, the string_views in the returned
 * HostMessage stay valid for the whole run. ShowHostMessage does nothing when there is no message,
 * so a caller may pass any code without checking it first.
 */
#include "host/session/host_messages.h"

#include "platform/message.h"

namespace lumisett::host {

std::optional<HostMessage> HostMessageFor(int code) {
    // MessageCode has int as its fixed underlying type, so casting a number that names no
    // enumerator is allowed. Such a number lands in the default case. For example, -9 lies between
    // ReadError's neighbours -8 and -10, but it has no enumerator, so it yields no message.
    switch (static_cast<MessageCode>(code)) {
    case MessageCode::InputDeviceNotOpened:
        // The leading blanks and embedded line breaks are part of each text as it is passed on.
        // Editing the spacing changes what the user sees, not just how the source looks.
        return HostMessage{" Input device error:",
                           "   The input device could not be opened, it    \n        may be in use by another "
                           "process.\n\n                               Sorry ! \n"};
    case MessageCode::OutputDeviceNotOpened:
        return HostMessage{" Output device error:",
                           "   The output device could not be opened. It may be in use   \n      by another "
                           "process. Choosing the same device for in- \n          and output requires a full "
                           "duplex sound card.\n\n                                         Sorry ! \n"};
    case MessageCode::InputFileNotOpened:
        return HostMessage{" File error:",
                           "   The input file could not be opened. Please   \n         check the filename and "
                           "try again.      \n\n                               Sorry !\n"};
    case MessageCode::OutputFileNotCreated:
        return HostMessage{" File error:",
                           "   The output file could not be created. Please   \n     ensure that there is "
                           "enough space on the      \n      harddisk and/or choose another filename\n\n     "
                           "                           Sorry !\n"};
    case MessageCode::ReadError:
        return HostMessage{" File error:",
                           "   An error occurred while reading from \n             the current input file.  "
                           "\n\n                         Sorry !\n"};
    case MessageCode::WriteError:
        return HostMessage{" File error:",
                           "   An error occured while writing to  \n          the current output file.  \n\n "
                           "                   Disk full ?\n"};
    case MessageCode::NotEnoughFreeSpace:
        // This is the only text without a closing "Sorry" line; it ends in two line breaks
        // instead.
        return HostMessage{" File error:", "   The destination disk has not enough free space.  \n\n"};
    case MessageCode::FileTypeNotRecognised:
        return HostMessage{" Error in filetype:",
                           "    The selected file is not recognized as a valid filetype   \n\n              "
                           "                          Sorry !\n"};
    case MessageCode::SampleWidthNot16Bit:
        return HostMessage{" Error in samplewidth:",
                           "   The selected wave file is 8 bit, while this version   \n       of the program "
                           "supports only 16-bit samples.\n\n                                    Sorry !\n"};
    case MessageCode::RateRefusedByDevice:
        return HostMessage{" Error in frequency",
                           "   The frequency of the selected wave file is    \n   incompatible with the "
                           "current output device.\n\n                                Sorry! \n"};
    case MessageCode::StereoRefusedByDevice:
        return HostMessage{" Error in stereomode",
                           "   The selected wave file is stereo while the currently selected  \n        "
                           "output device is only capable of playing mono files.\n\n                       "
                           "                     Sorry !\n"};
    case MessageCode::DeviceNot16Bit:
        return HostMessage{" Error in samplewidth",
                           "   The input or output device is not capable of handling 16 bit   \n         "
                           "samples, which are required for the Lumisett!\n\n                              "
                           "              Sorry !\n"};
    // Codes -1 and -9, and any number outside -2 to -14, end here.
    default:
        return std::nullopt;
    }
}

void ShowHostMessage(int code) {
    // An empty optional skips the call entirely, so codes without a message give neither a window
    // nor an error.
    if (auto message = HostMessageFor(code)) {
        platform::ShowMessage(message->caption, message->text);
    }
}

} // namespace lumisett::host
