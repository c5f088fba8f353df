# One precompiled header of the Qt and standard headers nearly every file of ours includes, built once
# per build folder and reused by every target that can take it: parsing these headers was most of
# the build's time. GCC takes a precompiled header only when every macro defined while it was made is
# defined alike where it is used, so it is made with our common definitions and Qt Core and Gui
# alone, and reused only by targets that link both; module headers that test other Qt modules'
# macros (QtTest, QtWidgets) stay out of it.

set(_tolvaran_pch_anchor "${CMAKE_CURRENT_BINARY_DIR}/tolvaran_pch.cpp")
if(NOT EXISTS "${_tolvaran_pch_anchor}")
    file(WRITE "${_tolvaran_pch_anchor}" "// Compiled only to make the shared precompiled header.\n")
endif()

# A target that only makes the precompiled header, with the given extra compile options.
function(_tolvaran_add_pch name)
    add_library(${name} OBJECT "${_tolvaran_pch_anchor}")
    target_link_libraries(${name} PRIVATE tolvaran_common Qt6::Core Qt6::Gui)
    target_compile_options(${name} PRIVATE ${ARGN})
    # The other modules' headers without their definitions.
    foreach(module IN ITEMS Network DBus Sql)
        target_include_directories(${name} SYSTEM PRIVATE
            "$<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>")
    endforeach()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    target_precompile_headers(${name} PRIVATE
        <algorithm> <functional> <map> <memory> <optional> <set> <string> <utility> <vector>
        <QtCore/QtCore>
        <QtGui/QColor> <QtGui/QGuiApplication> <QtGui/QIcon> <QtGui/QImage> <QtGui/QImageReader>
        <QtGui/QPainter> <QtGui/QPdfWriter> <QtGui/QPixmap> <QtGui/QScreen> <QtGui/QDesktopServices>
        <QtNetwork/QHostAddress> <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkInterface>
        <QtNetwork/QNetworkReply> <QtNetwork/QTcpServer> <QtNetwork/QTcpSocket> <QtNetwork/QLocalSocket>
        <QtDBus/QDBusAbstractAdaptor> <QtDBus/QDBusArgument> <QtDBus/QDBusConnection>
        <QtDBus/QDBusInterface> <QtDBus/QDBusMessage> <QtDBus/QDBusReply> <QtDBus/QDBusServiceWatcher>
        <QtSql/QSqlDatabase> <QtSql/QSqlError> <QtSql/QSqlQuery> <QtSql/QSqlRecord>)
endfunction()

_tolvaran_add_pch(tolvaran_pch)
# Test programs are compiled without optimisation (see TolvaranTesting.cmake), and GCC takes a
# header only at the optimisation level it was made at.
_tolvaran_add_pch(tolvaran_pch_tests ${TOLVARAN_TEST_COMPILE_OPTIONS})

# Whether linking `target` brings in `wanted`, through the whole chain of link dependencies.
function(_tolvaran_links result target wanted)
    set(pending "${target}")
    set(seen "")
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET "${current}")
            continue()
        endif()
        list(APPEND seen "${current}")
        get_target_property(aliased "${current}" ALIASED_TARGET)
        if(aliased)
            set(current "${aliased}")
        endif()
        if(current STREQUAL wanted)
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
        foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(type "${current}" TYPE)
            if(property STREQUAL "LINK_LIBRARIES" AND type STREQUAL "INTERFACE_LIBRARY")
                continue()
            endif()
            get_target_property(links "${current}" ${property})
            if(links)
                foreach(link IN LISTS links)
                    # $<LINK_ONLY:x> and other wrappers: keep the name inside.
                    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
                    if(NOT link MATCHES "^\\$<")
                        list(APPEND pending "${link}")
                    endif()
                endforeach()
            endif()
        endforeach()
    endwhile()
    set(${result} FALSE PARENT_SCOPE)
endfunction()

# Every target of ours below `directory` that links Qt Core and Gui takes the shared header.
function(tolvaran_reuse_precompiled_header directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type "${target}" TYPE)
        if(target MATCHES "^tolvaran_pch" OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(links "${target}" LINK_LIBRARIES)
        get_target_property(visibility "${target}" CXX_VISIBILITY_PRESET)
        # Clang takes a header only at the symbol visibility it was made with.
        if(NOT "tolvaran_common" IN_LIST links OR visibility)
            continue()
        endif()
        _tolvaran_links(has_core "${target}" Qt6::Core)
        _tolvaran_links(has_gui "${target}" Qt6::Gui)
        get_target_property(is_test "${target}" TOLVARAN_TEST_PROGRAM)
        if(has_core AND has_gui AND is_test)
            target_precompile_headers("${target}" REUSE_FROM tolvaran_pch_tests)
        elseif(has_core AND has_gui)
            target_precompile_headers("${target}" REUSE_FROM tolvaran_pch)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        tolvaran_reuse_precompiled_header("${subdirectory}")
    endforeach()
endfunction()
