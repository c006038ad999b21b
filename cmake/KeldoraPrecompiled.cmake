# One precompiled header for every target of ours. The headers below are parsed by nearly every
# file (Qt's core types, the coroutine tasks, the JSON library, libsodium, the standard library);
# parsing them once per build instead of once per file takes about a third off a full build.
# Every target reuses the one header built here, so the headers need nothing beyond Qt Core:
# a header whose content depends on another Qt module's macro would differ between targets.
add_library(kd_precompiled STATIC ${PROJECT_SOURCE_DIR}/cmake/precompiled.cpp)
target_link_libraries(kd_precompiled PRIVATE kd_build_flags Qt6::Core QCoro6::Core
                      PkgConfig::SODIUM nlohmann_json::nlohmann_json)
target_precompile_headers(kd_precompiled PRIVATE
  <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer>
  <QRegularExpression> <QSet> <QString> <QStringList> <QUrl> <QVariant> <QVariantList>
  <QVariantMap> <QCoroTask> <nlohmann/json.hpp> <sodium.h>
  <algorithm> <array> <cstddef> <cstdint> <exception> <functional> <map> <memory> <optional>
  <stdexcept> <string> <string_view> <utility> <vector>)
# kd_pch_options: the compiler cache may hand every target the header built in another folder (a
# clean clone reuses what earlier builds compiled). Without a timestamp in it, the header is the
# same from build to build; its record of the files it was made from names the folder it was built
# in, so the compiler does not check that record again. Whether the header is current is the
# build's and the cache's concern: both track every file it holds.
set(kd_pch_options "SHELL:-Xclang -fno-pch-timestamp" "SHELL:-Xclang -fno-validate-pch")
target_compile_options(kd_precompiled PRIVATE ${kd_pch_options})

# kd_reuse_precompiled_header(DIR): every compiled target defined in DIR and below, except
# kd_precompiled itself, reuses its header.
function(kd_reuse_precompiled_header dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT target STREQUAL "kd_precompiled" AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      target_precompile_headers(${target} REUSE_FROM kd_precompiled)
      target_compile_options(${target} PRIVATE ${kd_pch_options})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    kd_reuse_precompiled_header(${subdir})
  endforeach()
endfunction()
