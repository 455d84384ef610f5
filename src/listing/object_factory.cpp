/*
 * Keeps one map of makers for each kind of outside object, keyed by class name, and builds objects
 * on demand through one shared lookup. Registering a name again replaces its maker. Creation
 * throws Failure with the cannot-create code both when no usable maker is registered and when the
 * maker returns null, so a caller gets an object or an exception.
 */
#include "listing/object_factory.h"

#include "platform/failure.h"

namespace quorvane {

namespace {

template <typename Map>
auto make(const Map& makers, const std::string& className) {
    auto it = makers.find(className);
    // An empty std::function counts as unregistered, so registering one withdraws the class.
    if (it == makers.end() || !it->second) {
        throw Failure(errnum::kCannotCreateObject,
                      "Cannot create an object of class \"" + className + "\"");
    }
    auto object = it->second();
    if (!object) {
        throw Failure(errnum::kCannotCreateObject,
                      "Cannot create an object of class \"" + className + "\"");
    }
    return object;
}

}  // namespace

void ObjectFactory::registerSpreadsheet(const std::string& className, SpreadsheetMaker maker) {
    spreadsheets_[className] = std::move(maker);
}

void ObjectFactory::registerFileSystem(const std::string& className, FileSystemMaker maker) {
    fileSystems_[className] = std::move(maker);
}

std::unique_ptr<Spreadsheet> ObjectFactory::createSpreadsheet(const std::string& className) const {
    return make(spreadsheets_, className);
}

std::unique_ptr<FileSystemObject> ObjectFactory::createFileSystem(
    const std::string& className) const {
    return make(fileSystems_, className);
}

}  // namespace quorvane
