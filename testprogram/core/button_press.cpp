#include "button_press.h"

#include <string>

namespace morvane {

int CallLibrary(TestCommand command, const PressInputs& inputs, const LibraryFunctions& library) {
    const std::string path(inputs.path);
    switch (command) {
        case TestCommand::Open: return library.open();
        case TestCommand::Close: return library.close();
        case TestCommand::DllVersion: return library.getDLLVersion();
        case TestCommand::SwVersion: return library.getSWVersion();
        case TestCommand::ClearAll: return library.fileClearAll();
        case TestCommand::FileLoad: return library.fileLoad(path.c_str());
        case TestCommand::FileSave: return library.fileSave(path.c_str());
        case TestCommand::FileAppend: return library.fileAppend(path.c_str());
        case TestCommand::CsvImport: return library.fileCSVImport(path.c_str(), inputs.address);
        case TestCommand::XmlExport: return library.fileXMLExport(path.c_str());
    }
    return QOR_MORVANE_INVALID_VALUE;
}

int RunPress(TestCommand command, const PressInputs& inputs, const LibraryFunctions& library,
             PressDisplay& display) {
    LineBuffer line{};
    if (HasProgressLine(command)) {
        FormatProgressLine(command, inputs, line);
        display.ShowProgress(line.data());
    }
    const int code = CallLibrary(command, inputs, library);
    FormatResultLine(command, inputs, code, line);
    display.ShowResult(line.data(), code);
    return code;
}

PressInputs InputsFromBoxes(TestCommand command, std::string_view pathBox,
                            std::string_view addressBox) {
    PressInputs inputs;
    switch (command) {
        case TestCommand::FileLoad:
        case TestCommand::FileSave:
        case TestCommand::FileAppend:
        case TestCommand::XmlExport: inputs.path = pathBox; break;
        case TestCommand::CsvImport:
            inputs.path = pathBox;
            inputs.address = AddressFromBox(addressBox);
            break;
        default: break;
    }
    return inputs;
}

}  // namespace morvane
