# The hash libraries hashmap_spread compares, each from its Debian package. A library that is not
# found leaves its hashers out: they keep their row in the table and --help names the package.
# Defines hashmap_spread_hash_libraries, an INTERFACE target that carries the libraries, a
# HASHMAP_SPREAD_<LIBRARY> definition for each one found and its version as built.

find_package(PkgConfig QUIET)
find_package(absl QUIET CONFIG)

add_library(hashmap_spread_hash_libraries INTERFACE)
set(HASHMAP_SPREAD_MISSING_HASH_PACKAGES "")

# The version of a library without a pkg-config file: its Debian package's.
function(hashmap_spread_package_version package out)
    set(version "unknown")
    find_program(HASHMAP_DPKG_QUERY dpkg-query)
    if(HASHMAP_DPKG_QUERY)
        execute_process(COMMAND "${HASHMAP_DPKG_QUERY}" -W "-f=\${Version}" "${package}"
                        OUTPUT_VARIABLE found RESULT_VARIABLE status ERROR_QUIET)
        if(status EQUAL 0 AND NOT found STREQUAL "")
            set(version "${found} (Debian package)")
        endif()
    endif()
    set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(hashmap_spread_found library version)
    target_compile_definitions(hashmap_spread_hash_libraries INTERFACE
                               HASHMAP_SPREAD_${library}=1
                               "HASHMAP_SPREAD_${library}_VERSION=\"${version}\"")
endfunction()

function(hashmap_spread_missing package)
    set(HASHMAP_SPREAD_MISSING_HASH_PACKAGES "${HASHMAP_SPREAD_MISSING_HASH_PACKAGES} ${package}"
        PARENT_SCOPE)
endfunction()

# pkg-config's libraries: xxHash, libmurmurhash and libsodium.
foreach(entry "XXHASH;libxxhash;libxxhash-dev" "MURMURHASH;libmurmurhash;libmurmurhash-dev"
              "SODIUM;libsodium;libsodium-dev")
    list(GET entry 0 library)
    list(GET entry 1 module)
    list(GET entry 2 package)
    if(PkgConfig_FOUND)
        pkg_check_modules(HASHMAP_${library} QUIET IMPORTED_TARGET GLOBAL ${module})
    endif()
    if(HASHMAP_${library}_FOUND)
        target_link_libraries(hashmap_spread_hash_libraries INTERFACE PkgConfig::HASHMAP_${library})
        hashmap_spread_found(${library} "${HASHMAP_${library}_VERSION}")
    else()
        hashmap_spread_missing(${package})
    endif()
endforeach()

find_path(HASHMAP_FARMHASH_INCLUDE farmhash.h)
find_library(HASHMAP_FARMHASH_LIBRARY farmhash)
if(HASHMAP_FARMHASH_INCLUDE AND HASHMAP_FARMHASH_LIBRARY)
    target_include_directories(hashmap_spread_hash_libraries SYSTEM INTERFACE
                               "${HASHMAP_FARMHASH_INCLUDE}")
    target_link_libraries(hashmap_spread_hash_libraries INTERFACE "${HASHMAP_FARMHASH_LIBRARY}")
    hashmap_spread_package_version(libfarmhash-dev farmhash_version)
    hashmap_spread_found(FARMHASH "${farmhash_version}")
else()
    hashmap_spread_missing(libfarmhash-dev)
endif()

# wyhash is a header only.
find_path(HASHMAP_WYHASH_INCLUDE wyhash/wyhash.h)
if(HASHMAP_WYHASH_INCLUDE)
    target_include_directories(hashmap_spread_hash_libraries SYSTEM INTERFACE
                               "${HASHMAP_WYHASH_INCLUDE}")
    hashmap_spread_package_version(libwyhash-dev wyhash_version)
    hashmap_spread_found(WYHASH "${wyhash_version}")
else()
    hashmap_spread_missing(libwyhash-dev)
endif()

if(absl_FOUND AND TARGET absl::hash)
    target_link_libraries(hashmap_spread_hash_libraries INTERFACE absl::hash)
    hashmap_spread_found(ABSL "${absl_VERSION}")
else()
    hashmap_spread_missing(libabsl-dev)
endif()

target_compile_definitions(hashmap_spread_hash_libraries INTERFACE
                           "HASHMAP_SPREAD_VERSION=\"${PROJECT_VERSION}\"")

# Boost is found already, for the chi-square distribution; boost::hash is in its headers.
target_compile_definitions(hashmap_spread_hash_libraries INTERFACE
                           "HASHMAP_SPREAD_BOOST_VERSION=\"${Boost_VERSION}\"")

if(NOT HASHMAP_SPREAD_MISSING_HASH_PACKAGES STREQUAL "")
    message(WARNING "hashmap_spread is built without the hashers of:"
                    "${HASHMAP_SPREAD_MISSING_HASH_PACKAGES} (apt-get install them to add them)")
endif()

# What --version says of the build: its type and the flags the compiler got for it.
string(TOUPPER "${CMAKE_BUILD_TYPE}" hashmap_build_type)
string(STRIP "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${hashmap_build_type}}" hashmap_build_flags)
if(hashmap_build_flags STREQUAL "")
    set(hashmap_build_flags "(none)")
endif()
if(CMAKE_BUILD_TYPE STREQUAL "")
    set(hashmap_build_name "default")
else()
    set(hashmap_build_name "${CMAKE_BUILD_TYPE}")
endif()
target_compile_definitions(hashmap_spread_hash_libraries INTERFACE
                           "HASHMAP_SPREAD_BUILD_TYPE=\"${hashmap_build_name}\""
                           "HASHMAP_SPREAD_BUILD_FLAGS=\"${hashmap_build_flags}\"")
