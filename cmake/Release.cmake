# The release a build describes. Its version is project()'s; the packaged changelog's
# top entry and the metainfo's newest <release> are written by hand, because each
# carries words of its own (what changed, and when), so they are checked against it
# here rather than made from it: configuring fails while either names another version,
# or the two name other days. Editing either file configures again.
#
# Included by the top CMakeLists.txt, it sets TAVLO_RELEASE_DATE (YYYY-MM-DD, the day of
# the changelog's top entry) and TAVLO_RELEASE_EPOCH (that day's start, UTC, in seconds),
# the date the manual page carries whatever day it is built on.
#
# The same check by itself, on any two files:
#   cmake -DVERSION=<v> -DCHANGELOG=<file> -DMETAINFO=<file> -P cmake/Release.cmake

# tavlo_read_release(<version> <changelog> <metainfo> <date-var> <epoch-var>)
function(tavlo_read_release version changelog metainfo date_var epoch_var)
  set(fix "Write the release into both, newest first, as project() in CMakeLists.txt names it.")

  file(READ ${changelog} text)
  if(NOT text MATCHES "^tavlo \\(([^) \n]+)\\) [^;\n]+; urgency=")
    string(REGEX MATCH "^[^\n]*" top "${text}")
    message(FATAL_ERROR "${changelog}: the first line is no changelog entry of tavlo "
                        "(\"tavlo (<version>) <distribution>; urgency=<urgency>\"): ${top}")
  endif()
  set(changelog_version ${CMAKE_MATCH_1})
  # The top entry ends at its first trailer line, which carries its date (RFC 5322).
  set(weekday_date "[A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  if(NOT text MATCHES "\n -- [^\n]+>  ${weekday_date}")
    message(FATAL_ERROR "${changelog}: the top entry has no trailer line with its date "
                        "(\" -- <name> <<address>>  <Day>, <dd> <Mon> <yyyy> <hh:mm:ss> <+zzzz>\")")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  list(FIND TAVLO_MONTHS ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: no month \"${CMAKE_MATCH_2}\" in the top entry's date")
  endif()
  math(EXPR month "${month} + 1")
  # The day from the civil calendar's count of days (years from March, so that the
  # leap day ends a year).
  if(month LESS_EQUAL 2)
    math(EXPR y "${year} - 1")
  else()
    set(y ${year})
  endif()
  math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400
                  + (153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1 - 719468")
  math(EXPR epoch "${days} * 86400")
  set(date ${year})
  foreach(part ${month} ${day})
    if(part LESS 10)
      string(APPEND date -0${part})
    else()
      string(APPEND date -${part})
    endif()
  endforeach()

  file(READ ${metainfo} xml)
  if(NOT xml MATCHES "<release [^>]*>")
    message(FATAL_ERROR "${metainfo}: no <release> in <releases>. ${fix}")
  endif()
  set(release "${CMAKE_MATCH_0}")
  string(REGEX MATCH " version=\"([^\"]*)\"" _ "${release}")
  set(metainfo_version "${CMAKE_MATCH_1}")
  string(REGEX MATCH " date=\"([^\"]*)\"" _ "${release}")
  set(metainfo_date "${CMAKE_MATCH_1}")

  if(NOT changelog_version STREQUAL version)
    message(FATAL_ERROR "The version is ${version}, but the changelog's top entry is "
                        "${changelog_version} (${changelog}). ${fix}")
  endif()
  if(NOT metainfo_version STREQUAL version)
    message(FATAL_ERROR "The version is ${version}, but the metainfo's newest release is "
                        "\"${metainfo_version}\" (${metainfo}). ${fix}")
  endif()
  if(NOT metainfo_date STREQUAL date)
    message(FATAL_ERROR "The changelog dates ${version} ${date}, but the metainfo's release "
                        "says \"${metainfo_date}\" (${metainfo}): give both the same day.")
  endif()
  set(${date_var} ${date} PARENT_SCOPE)
  set(${epoch_var} ${epoch} PARENT_SCOPE)
endfunction()

set(TAVLO_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  tavlo_read_release(${VERSION} ${CHANGELOG} ${METAINFO} date epoch)
  message(STATUS "Release ${VERSION} of ${date} (${epoch})")
else()
  set(TAVLO_CHANGELOG_SOURCE ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
  set(TAVLO_METAINFO_SOURCE ${PROJECT_SOURCE_DIR}/data/${TAVLO_APP_ID}.metainfo.xml)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${TAVLO_CHANGELOG_SOURCE} ${TAVLO_METAINFO_SOURCE})
  tavlo_read_release(${PROJECT_VERSION} ${TAVLO_CHANGELOG_SOURCE} ${TAVLO_METAINFO_SOURCE}
                     TAVLO_RELEASE_DATE TAVLO_RELEASE_EPOCH)
endif()
