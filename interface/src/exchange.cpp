#include "exchange.h"

#include <cstdio>

#include "QorSLIMbusMorvane_IF.h"
#include "morvane/constants.h"
#include "morvane/leading_decimal.h"

namespace morvane {

namespace {

// The host is a Windows program; its files are opened in text mode there.
#ifdef _WIN32
constexpr const char* kBusyMode = "r";
constexpr const char* kStatusMode = "rt";
constexpr const char* kCommandMode = "wt";
#else
constexpr const char* kBusyMode = "r";
constexpr const char* kStatusMode = "r";
constexpr const char* kCommandMode = "w";
#endif

std::string PathOf(const ExchangeContext& context, const char* name) {
    return context.directory + name;
}

// A file is present when it can be opened for reading right now; a file the host holds
// locked counts as absent.
bool CanOpen(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

void RemoveQuietly(const ExchangeContext& context, const char* name) {
    std::remove(PathOf(context, name).c_str());
}

void Sleep(const ExchangeContext& context) {
    context.sleep(context.pollInterval);
}

}  // namespace

int HostBusy(const ExchangeContext& context) {
    return CanOpen(PathOf(context, kBusyFileName), kBusyMode) ? QOR_MORVANE_COMMAND_BUSY
                                                              : QOR_MORVANE_OK;
}

int StatusPresent(const ExchangeContext& context) {
    return CanOpen(PathOf(context, kStatusFileName), kStatusMode) ? QOR_MORVANE_OK
                                                                  : QOR_MORVANE_FILE_READ_ERROR;
}

int WriteCommandFile(const ExchangeContext& context, const char* text) {
    std::FILE* file = std::fopen(PathOf(context, kCommandFileName).c_str(), kCommandMode);
    if (file == nullptr) {
        return QOR_MORVANE_FILE_WRITE_ERROR;
    }
    std::fputs(text, file);
    std::fclose(file);
    return QOR_MORVANE_OK;
}

int ReadStatus(const ExchangeContext& context) {
    std::FILE* file = std::fopen(PathOf(context, kStatusFileName).c_str(), kStatusMode);
    if (file == nullptr) {
        return QOR_MORVANE_FILE_READ_ERROR;
    }
    char line[kStatusLineChars + 1];
    const bool gotLine = std::fgets(line, static_cast<int>(sizeof line), file) != nullptr;
    std::fclose(file);
    // An empty status file carries no result at all; it is not a success.
    return gotLine ? LeadingDecimal(line) : QOR_MORVANE_FILE_READ_ERROR;
}

void ClearExchangeFiles(const ExchangeContext& context) {
    RemoveQuietly(context, kBusyFileName);
    RemoveQuietly(context, kStatusFileName);
    RemoveQuietly(context, kCommandFileName);
    RemoveQuietly(context, kReplyFileName);
}

int ExchangeCommand(const ExchangeContext& context, const char* text) {
    if (HostBusy(context) == QOR_MORVANE_COMMAND_BUSY) {
        return QOR_MORVANE_COMMAND_BUSY;
    }
    RemoveQuietly(context, kCommandFileName);
    RemoveQuietly(context, kStatusFileName);
    RemoveQuietly(context, kReplyFileName);
    if (WriteCommandFile(context, text) == QOR_MORVANE_FILE_WRITE_ERROR) {
        return QOR_MORVANE_FILE_WRITE_ERROR;
    }

    // Wait for the status file. A look that sees the busy file starts the count afresh, so a
    // working host is waited for without limit.
    for (int looks = 0;;) {
        Sleep(context);
        if (StatusPresent(context) == QOR_MORVANE_OK) {
            break;
        }
        if (HostBusy(context) == QOR_MORVANE_COMMAND_BUSY) {
            looks = 0;
        }
        if (++looks >= context.lookLimit) {
            return QOR_MORVANE_FILE_READ_ERROR;
        }
    }

    // The host may write its status before it drops the busy file.
    for (int looks = 0;;) {
        Sleep(context);
        if (HostBusy(context) == QOR_MORVANE_OK) {
            break;
        }
        if (++looks >= context.lookLimit) {
            return QOR_MORVANE_COMMAND_BUSY;
        }
    }

    const int result = ReadStatus(context);
    RemoveQuietly(context, kBusyFileName);
    RemoveQuietly(context, kStatusFileName);
    RemoveQuietly(context, kCommandFileName);
    return result;
}

}  // namespace morvane
