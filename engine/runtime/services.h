// The services block the application object hands to the game, the display
// and the surfaces.
#pragma once

#include <cstdint>
#include <type_traits>

class ClassClock;
class ClassDisplay;
class ClassFile;
class ClassMath;
class ClassMemory;
class IniFile;
class InputManager;
class NetConnection;
class OwnedObject;
class SoundManager;
struct DebugOutput;
struct DisplayConfig;
struct FrameworkConfig;
struct StartInfo;
struct TextBuffer;

// Indices of the EngineServices block.
enum : uint32_t {
    SERVICE_RESERVED = 0,
    SERVICE_DISPLAY = 1,
    SERVICE_SOUND = 2,
    SERVICE_INPUT = 3,
    SERVICE_CLOCK = 4,
    SERVICE_FILE = 5,
    SERVICE_INIFILE = 6,
    SERVICE_MEMORY = 7,
    SERVICE_MATH = 8,
    SERVICE_OWNED = 9,
    SERVICE_TEXTBUFFER = 10,
    SERVICE_DEBUG = 11,
    SERVICE_CONNECTIONS = 12,  // SERVICE_CONNECTION_COUNT entries
    SERVICE_FRAMEWORKCONFIG = 28,
    SERVICE_DISPLAYCONFIG = 29,
    SERVICE_STARTINFO = 30,
    SERVICE_COUNT = 31,
    SERVICE_CONNECTION_COUNT = SERVICE_FRAMEWORKCONFIG - SERVICE_CONNECTIONS,
};

// The parts the block holds, one row each: the index and the type of the
// part. ServiceAt and ServiceIndex read it both ways; they are checked
// against each other below, so that an index and a type cannot disagree.
template <uint32_t INDEX, typename T>
struct ServiceRow {
    static constexpr uint32_t index = INDEX;
    using type = T;
};

template <typename... ROWS>
struct ServiceRows {};

using ServiceTable =
    ServiceRows<ServiceRow<SERVICE_DISPLAY, ClassDisplay>, ServiceRow<SERVICE_SOUND, SoundManager>,
                ServiceRow<SERVICE_INPUT, InputManager>, ServiceRow<SERVICE_CLOCK, ClassClock>,
                ServiceRow<SERVICE_FILE, ClassFile>, ServiceRow<SERVICE_INIFILE, IniFile>,
                ServiceRow<SERVICE_MEMORY, ClassMemory>, ServiceRow<SERVICE_MATH, ClassMath>,
                ServiceRow<SERVICE_OWNED, OwnedObject>, ServiceRow<SERVICE_TEXTBUFFER, TextBuffer>,
                ServiceRow<SERVICE_DEBUG, DebugOutput>, ServiceRow<SERVICE_FRAMEWORKCONFIG, FrameworkConfig>,
                ServiceRow<SERVICE_DISPLAYCONFIG, DisplayConfig>, ServiceRow<SERVICE_STARTINFO, StartInfo>>;

namespace services_detail {

// The type of the first row at the index; void past the last row.
template <uint32_t INDEX, typename ROWS>
struct TypeAt {
    using type = void;
};
template <uint32_t INDEX, typename FIRST, typename... REST>
struct TypeAt<INDEX, ServiceRows<FIRST, REST...>>
    : std::conditional_t<FIRST::index == INDEX, FIRST, TypeAt<INDEX, ServiceRows<REST...>>> {};

// The index of the last row of type T; SERVICE_COUNT when no row has it.
template <typename T, typename... ROWS>
constexpr uint32_t IndexOf(ServiceRows<ROWS...>) {
    uint32_t index = SERVICE_COUNT;
    ((std::is_same_v<T, typename ROWS::type> ? void(index = ROWS::index) : void()), ...);
    return index;
}

}  // namespace services_detail

// The type of the part at an index: void where the block holds no single
// part (the reserved word, the connections).
template <uint32_t INDEX>
struct ServiceAt {
    using type = typename services_detail::TypeAt<INDEX, ServiceTable>::type;
};

// The index of the part of type T.
template <typename T>
struct ServiceIndex : std::integral_constant<uint32_t, services_detail::IndexOf<T>(ServiceTable{})> {
    static_assert(ServiceIndex::value < SERVICE_COUNT, "the services block holds no part of this type");
};

namespace services_detail {

// Every row's index names its type and its type names its index: no index
// or type is in two rows, and every index lies in the block.
template <typename... ROWS>
constexpr bool RowsAgree(ServiceRows<ROWS...>) {
    return ((ROWS::index < SERVICE_COUNT && ServiceIndex<typename ROWS::type>::value == ROWS::index &&
             std::is_same_v<typename ServiceAt<ROWS::index>::type, typename ROWS::type>)&&...);
}

}  // namespace services_detail

static_assert(services_detail::RowsAgree(ServiceTable{}), "a service's index and its type disagree");
static_assert(std::is_void_v<ServiceAt<SERVICE_CONNECTIONS>::type>, "the connections are read by slot");

// The block of pointers to the engine's parts that the game and the display
// receive by address and read by type.
struct EngineServices {
    void* words[SERVICE_COUNT];

    // The part of type T; its index is the type's.
    template <typename T>
    T* Get() const {
        return static_cast<T*>(words[ServiceIndex<T>::value]);
    }

    // The connection of a slot 0..SERVICE_CONNECTION_COUNT - 1; null past them.
    NetConnection* GetConnection(uint32_t slot) const {
        return slot < SERVICE_CONNECTION_COUNT ? static_cast<NetConnection*>(words[SERVICE_CONNECTIONS + slot])
                                               : nullptr;
    }
};
