// The hooks tests set on the platform layer: where they are kept, and their setters.

#include "platform/TestHooks.h"

#include <utility>

namespace platform {
namespace {

// Built on the first call, so a setter or a reader that runs during static initialisation still
// finds a constructed, empty observer. Setter and reader share this one object through the
// reference.
FileEventObserver &fileEventObserverSlot()
{
    static FileEventObserver observer;
    return observer;
}

WriteFaultInjector &writeFaultInjectorSlot()
{
    static WriteFaultInjector injector;
    return injector;
}

DeleteFaultInjector &deleteFaultInjectorSlot()
{
    static DeleteFaultInjector injector;
    return injector;
}

NativePath &executablePathOverrideSlot()
{
    static NativePath path;
    return path;
}

std::function<void(const NativePath &, bool)> &soundObserverSlot()
{
    static std::function<void(const NativePath &, bool)> observer;
    return observer;
}

} // namespace

namespace hooks {

// The reference is to the slot itself, so a later setter call changes what the caller sees. Test
// it before calling: an empty std::function throws std::bad_function_call.
const FileEventObserver &fileEventObserver()
{
    return fileEventObserverSlot();
}

int injectedWriteFault(std::uint64_t offset, std::size_t length)
{
    const WriteFaultInjector &injector = writeFaultInjectorSlot();
    // With no injector set the answer is 0, which lets the write through.
    return injector ? injector(offset, length) : 0;
}

int injectedDeleteFault(const NativePath &name)
{
    const DeleteFaultInjector &injector = deleteFaultInjectorSlot();
    return injector ? injector(name) : 0;
}

const NativePath &executablePathOverride()
{
    return executablePathOverrideSlot();
}

void soundPlayed(const NativePath &file, bool played)
{
    // The observer runs in place, not as a copy, so it must not replace itself through
    // observeSoundsForTesting during the call.
    if (const auto &observer = soundObserverSlot())
        observer(file, played);
}

} // namespace hooks

void observeFileEventsForTesting(FileEventObserver observer)
{
    // No lock guards the slot: set it while no other thread may be reading it.
    fileEventObserverSlot() = std::move(observer);
}

void injectWriteFaultsForTesting(WriteFaultInjector injector)
{
    writeFaultInjectorSlot() = std::move(injector);
}

void injectDeleteFaultsForTesting(DeleteFaultInjector injector)
{
    deleteFaultInjectorSlot() = std::move(injector);
}

void overrideExecutablePathForTesting(NativePath path)
{
    executablePathOverrideSlot() = std::move(path);
}

void observeSoundsForTesting(std::function<void(const NativePath &file, bool played)> observer)
{
    soundObserverSlot() = std::move(observer);
}

} // namespace platform
