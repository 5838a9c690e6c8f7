/*
 * Keeps the host-side bookkeeping for the objects the library places in guest memory. Forms and
 * the single Global object each get a word in guest memory holding their method table's address,
 * plus a GuestObject entry in the store keyed by that address. addRef and release count those
 * objects host-side and reach any other object through its own method table by calling into the
 * guest. Unloading a form moves its controls aside and then drops the library's reference to it.
 * endProcess keeps only the first status but stops the CPU on every call, and readText reads guest
 * bytes one at a time up to a NUL.
 */
#include "runtime/library.h"

#include <algorithm>

#include "runtime/text.h"
#include "text/quoted.h"

namespace runtime {

namespace {

// A form's name comes from the file; Global's is the library's own.
std::string describe(const GuestObject& object) {
    // Form names are quoted and prefixed, as in form "Main"; the Global object's name is used
    // unchanged.
    return object.kind == ObjectKind::Form ? "form " + text::quoted(object.name) : object.name;
}

} // namespace

std::uint32_t Library::createForm(std::string name, std::uint32_t size) {
    // The heap hands out 8-aligned blocks, so bit 0 of the address is free for the event flag.
    const std::uint32_t address = cpu.allocate(std::max(size, form_layout::kSize));
    cpu.write32(address, formMethods);
    GuestObject form;
    form.kind = ObjectKind::Form;
    form.address = address;
    // This first reference is the library's own; unloadForm drops it with its release call.
    form.references = 1;
    form.loaded = true;
    form.name = std::move(name);
    trace.note("form", "created " + text::quoted(form.name) + " at " + hex(address));
    objects.add(std::move(form));
    return address;
}

std::uint32_t Library::globalObject() {
    // Later calls return the same address; no reference is counted here, so each caller that keeps
    // the object adds its own.
    if (global) return *global;
    // Only the first word is written here: the address of the Global method table.
    const std::uint32_t address = cpu.allocate(8);
    cpu.write32(address, globalMethods);
    GuestObject object;
    object.kind = ObjectKind::Global;
    object.address = address;
    object.name = "Global";
    objects.add(std::move(object));
    global = address;
    trace.note("global", "created Global at " + hex(address));
    return address;
}

std::uint32_t Library::addRef(std::uint32_t address) {
    if (GuestObject* object = objects.find(address)) {
        // A released object stays in the store with alive false, so a late AddRef is reported as a
        // fault rather than bringing it back.
        if (!object->alive)
            throw GuestFault("object " + hex(address) + " used after its last release");
        return ++object->references;
    }
    // For an address the store does not know, the word at the address is taken as its method
    // table, and the entry at offset 4 is called as AddRef; its EAX is returned as the count.
    const std::uint32_t methods = cpu.read32(address);
    return cpu.call(cpu.read32(methods + 4), {address}).eax;
}

std::uint32_t Library::release(std::uint32_t address) {
    if (GuestObject* object = objects.find(address)) {
        // The zero check also covers the Global object before any reference has been added to it.
        if (!object->alive || object->references == 0)
            throw GuestFault("object " + hex(address) + " released after its last release");
        if (--object->references == 0) {
            // The entry is kept rather than erased, so later use of this address can still be
            // detected.
            object->alive = false;
            trace.note("destroy", describe(*object) + " at " + hex(address) + " released for good");
        }
        return object->references;
    }
    const std::uint32_t methods = cpu.read32(address);
    return cpu.call(cpu.read32(methods + 8), {address}).eax;
}

void Library::unloadForm(GuestObject& form) {
    // A second unload of the same form does nothing, so its reference is never dropped twice.
    if (!form.loaded) return;
    form.loaded = false;
    // The form's own entry comes first; the others are its controls.
    for (std::size_t i = 1; i < form.controls.size(); ++i)
        trace.note("unload", "control " + text::quoted(form.controls[i].name) + " removed");
    // The controls vector is moved out and the form's list is then cleared, so the form holds no
    // controls afterwards.
    unloadedControls.push_back(std::move(form.controls));
    form.controls.clear();
    trace.note("unload", describe(form) + " unloaded");
    // Releasing comes last because it may bring the count to zero and mark the form as no longer
    // alive.
    release(form.address);
}

void Library::endProcess(int status, std::string message) {
    // Only the first end's status and message are kept; a later call still stops the current guest
    // run.
    if (!exitStatus) {
        exitStatus = status;
        exitMessage = std::move(message);
        trace.note("end", "process ends with status " + std::to_string(status));
    }
    cpu.stop();
}

std::string Library::readText(std::uint32_t address, std::uint32_t maxLength) const {
    std::string text;
    // The loop reads up to maxLength plus one bytes: with the default of 1024, 1024 characters
    // followed by a NUL are accepted, but 1025 bytes without a NUL throw.
    for (std::uint32_t i = 0; i <= maxLength; ++i) {
        const std::uint8_t byte = cpu.read(address + i, 1)[0];
        if (byte == 0) return text;
        text.push_back(static_cast<char>(byte));
    }
    throw GuestFault("text at " + hex(address) + " has no end");
}

} // namespace runtime
