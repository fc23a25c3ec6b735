# Writes the build record and the three link-time texts (version, build time,
# build stamp) into a source file; run at every build, the file is rewritten
# only when its text changes.
# In: SRC (source tree), OUT (file to write), VERSION (three numbers).
set(revision "")
set(vcs_time "")
set(modified "false")
set(count "0")
find_program(GIT git)
if(GIT AND EXISTS "${SRC}/.git")
  execute_process(COMMAND ${GIT} -C ${SRC} rev-parse HEAD OUTPUT_VARIABLE revision
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(revision "")
  endif()
  if(revision)
    execute_process(COMMAND ${GIT} -C ${SRC} log -1 --format=%cI OUTPUT_VARIABLE vcs_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT} -C ${SRC} rev-list --count HEAD OUTPUT_VARIABLE count
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT} -C ${SRC} status --porcelain OUTPUT_VARIABLE dirty
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(dirty)
      set(modified "true")
    endif()
  endif()
endif()

# string(TIMESTAMP) honours SOURCE_DATE_EPOCH, which makes builds reproducible.
string(TIMESTAMP built "%Y-%m-%dT%H:%M:%SZ" UTC)
set(version "${VERSION}.${count}")

set(settings "")
set(stamp "")
if(revision)
  set(settings "{\"vcs\", \"git\"}, {\"vcs.revision\", \"${revision}\"}, {\"vcs.time\", \"${vcs_time}\"}, {\"vcs.modified\", \"${modified}\"}")
  set(plus "")
  if(modified STREQUAL "true")
    set(plus "+")
  endif()
  foreach(m corvane.dev/corvane/screen corvane.dev/corvane/term corvane.dev/corvane/buildinfo pembit.dev/pembit)
    string(APPEND stamp "${m}=${revision}@${vcs_time}${plus};")
  endforeach()
endif()

set(text "// Generated at build time; do not edit.
#include \"corvane/buildinfo/buildinfo.h\"

namespace corvane::buildinfo {

std::optional<Record> buildRecord() {
  return Record{\"pembit.dev/pembit\",
                {${settings}},
                {{\"corvane.dev/corvane/screen\", \"(devel)\", {}},
                 {\"corvane.dev/corvane/term\", \"(devel)\", {}},
                 {\"corvane.dev/corvane/buildinfo\", \"(devel)\", {}},
                 {\"juliastrings.org/utf8proc\", \"v2.8.0\", {}}}};
}
std::string_view linkVersion() { return \"${version}\"; }
std::string_view linkBuilt() { return \"${built}\"; }
std::string_view linkStamp() { return \"${stamp}\"; }

}  // namespace corvane::buildinfo
")

set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
