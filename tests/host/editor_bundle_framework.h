#pragma once

// The loaded bundle's own copy of the framework, read from the test. The bundle's editor posts to the
// bundle's message queue (the Linux messaging code's InternalMessageQueue, a singleton of that copy),
// which the host's loop empties, all of it in one call, when the queue's socket wakes it; this
// executable's own queue is another. Nothing of the bundle's framework is exported, but the bundle
// keeps its symbol table: a symbol is found there by its name, at its place in the loaded module. The
// queue is read through a mirror of its members, which the framework's version fixes (configure checks
// the messaging source's SHA-256, cmake/framework_files.cmake). The plug-in does nothing for this.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace editor_bundle_framework {

// The offset of a symbol, local ones included, in the symbol table of an ELF file, if it keeps one.
inline std::optional<std::uint64_t> symbol_offset(juce::File const& file, char const* name)
{
    std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
    std::vector<char> const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return std::nullopt;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shoff + std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > bytes.size())
        return std::nullopt;
    auto const section = [&](std::size_t index) {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof s);
        return s;
    };
    for (std::size_t s = 0; s < header.e_shnum; ++s) {
        auto const table = section(s);
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= header.e_shnum)
            continue;
        auto const names = section(table.sh_link);
        if (table.sh_offset + table.sh_size > bytes.size() || names.sh_offset + names.sh_size > bytes.size())
            return std::nullopt;
        for (std::uint64_t i = 0; i < table.sh_size / sizeof(Elf64_Sym); ++i) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + table.sh_offset + i * sizeof(Elf64_Sym), sizeof symbol);
            if (symbol.st_name < names.sh_size
                && std::strncmp(bytes.data() + names.sh_offset + symbol.st_name, name,
                                names.sh_size - symbol.st_name) == 0)
                return symbol.st_value;
        }
    }
    return std::nullopt;
}

// The framework's queue, member for member (juce_events/native/juce_linux_Messaging.cpp).
struct queue_mirror {
    juce::CriticalSection lock;
    juce::ReferenceCountedArray<juce::MessageManager::MessageBase> queue;
    int msgpipe[2];
    int bytesInSocket;
};

using queue_holder = juce::SingletonHolder<queue_mirror, juce::CriticalSection, false>;

// The framework copy of one loaded module binary.
class bundle_framework {
public:
    explicit bundle_framework(juce::File const& binary) : binary(binary)
    {
        void* const module = dlopen(binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
        if (module == nullptr)
            return;
        Dl_info info{};
        void* const entry = dlsym(module, "GetPluginFactory");
        if (entry != nullptr && dladdr(entry, &info) != 0)
            base = static_cast<char*>(info.dli_fbase);
        dlclose(module);
        if (base == nullptr)
            return;
        if (auto const offset = symbol_offset(binary, "_ZN4juce20InternalMessageQueue15singletonHolderE"))
            holder = reinterpret_cast<queue_holder*>(base + *offset);
        if (auto const offset = symbol_offset(binary, "_ZN4juce11LookAndFeel21getDefaultLookAndFeelEv"))
            default_look = reinterpret_cast<juce::LookAndFeel& (*)()>(base + *offset);
    }

    bool found() const { return holder != nullptr && default_look != nullptr; }

    // The messages waiting in the bundle's queue, or -1 before its framework has made the queue.
    int queue_length() const
    {
        auto* const queue = holder != nullptr ? holder->instance.load() : nullptr;
        if (queue == nullptr)
            return -1;
        juce::ScopedLock const locked(queue->lock);
        return queue->queue.size();
    }

    // The class of the bundle's default look-and-feel, as its type's name: the bundle's classes are not
    // this executable's. The framework makes its own default when asked first. Message thread only.
    char const* default_look_class() const { return typeid(default_look()).name(); }
    juce::LookAndFeel const* default_look_address() const { return &default_look(); }

private:
    juce::File binary;
    char* base = nullptr;
    queue_holder* holder = nullptr;
    juce::LookAndFeel& (*default_look)() = nullptr;
};

} // namespace editor_bundle_framework
