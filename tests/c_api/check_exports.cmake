# The names libQvCon.so exports and the interface headers declare are the same
# set:
#  - every exported name starts with one of the interface prefixes;
#  - the frame's interface is there;
#  - every exported name is declared with QVAPI in a header under include/
#    (a client that sees only the headers can call everything the library
#    offers);
#  - every QVAPI declaration under include/ is exported (no header promises a
#    name the library does not have);
#  - QvCon.h pulls in every header under include/qvcon.
# Arguments: LIB (the library file), INCLUDE_DIR (the interface headers),
# CC (a C compiler, to see the headers as a client's compiler does) and
# WORK_DIR (a folder of this test's own for the compiler's files).
foreach(arg LIB INCLUDE_DIR CC WORK_DIR)
  if(NOT DEFINED ${arg} OR "${${arg}}" STREQUAL "")
    message(FATAL_ERROR "check_exports.cmake needs -D${arg}=...")
  endif()
endforeach()

execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${syms}")
set(bad "")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [TDBRVW] (.+)$")
    set(name "${CMAKE_MATCH_1}")
    list(APPEND exported "${name}")
    if(NOT name MATCHES "^(Qv|Qvf|Qvi|Qvd|Qvv|cvQv|Deb|dp[0-9]*$|UpdateCameraDictionary$|LogCameraDictionary$|ReadCamSaveCount$|WriteCamSaveCount$|_init$|_fini$|_edata$|_end$|__bss_start$)")
      list(APPEND bad "${name}")
    endif()
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "internal names exported: ${bad}")
endif()

set(required
  QvRegisterClientEx QvRegisterClientCB QvRegisterClient QvLVRegisterClientEx
  QvUnregisterClient QvLVUnregisterClient QvConfigPoolUpdate QvEnableMessages
  QvfTransferDebInfo QvfGetAnOwner QvGetErrorMessage QvGetCameraErrMsg
  QvfAcquireMutex QvfReleaseMutex QvfWaitSemaphore QvfReleaseSemaphore QvLVProgress
  DebGetRegistryVal DebSetRegistryVal UpdateCameraDictionary LogCameraDictionary ReadCamSaveCount WriteCamSaveCount)
set(missing "")
foreach(name IN LISTS required)
  list(FIND exported "${name}" at)
  if(at EQUAL -1)
    list(APPEND missing "${name}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "interface names not exported: ${missing}")
endif()

# ---- Every defined dynamic symbol, whatever its kind (data, functions,
# indirect functions, unique globals), less the linker's own markers.
set(dynamic "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
    string(REGEX REPLACE "@.*$" "" name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$")
      list(APPEND dynamic "${name}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES dynamic)
if(NOT dynamic)
  message(FATAL_ERROR "nm lists no symbol of ${LIB}")
endif()

# ---- The QVAPI declarations, as a client's compiler sees them: the headers
# are preprocessed (so names a macro makes, such as dp0..dp31, count), with
# QVAPI turned into a marker once types.h has defined it. Every header under
# include/ is included, also one QvCon.h would miss.
file(GLOB_RECURSE headers RELATIVE "${INCLUDE_DIR}" "${INCLUDE_DIR}/*.h")
list(SORT headers)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(probe "${WORK_DIR}/all_headers.c")
set(text "#include \"qvcon/types.h\"\n#undef QVAPI\n#define QVAPI QVCON_EXPORT_MARK\n")
foreach(h IN LISTS headers)
  string(APPEND text "#include \"${h}\"\n")
endforeach()
file(WRITE "${probe}" "${text}")
execute_process(COMMAND ${CC} -std=c11 -E -P -I "${INCLUDE_DIR}" "${probe}"
  OUTPUT_VARIABLE pp ERROR_VARIABLE pp_err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the headers under ${INCLUDE_DIR} do not preprocess as C11:\n${pp_err}")
endif()
# A declaration's name is the last identifier before its parameter list (or,
# for data, before its bounds or its end). The pieces matched hold no list
# separator or bracket, so CMake's lists take them as they are.
string(REGEX MATCHALL "QVCON_EXPORT_MARK[^([;]*" decls "${pp}")
set(declared "")
foreach(decl IN LISTS decls)
  string(REGEX REPLACE "[ \t\r\n]+$" "" decl "${decl}")
  if(NOT decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)$" OR CMAKE_MATCH_1 STREQUAL "QVCON_EXPORT_MARK")
    message(FATAL_ERROR "a QVAPI declaration without a name: \"${decl}\"")
  endif()
  list(APPEND declared "${CMAKE_MATCH_1}")
endforeach()
list(REMOVE_DUPLICATES declared)
if(NOT declared)
  message(FATAL_ERROR "no QVAPI declaration found under ${INCLUDE_DIR}")
endif()

set(undeclared "")
foreach(name IN LISTS dynamic)
  list(FIND declared "${name}" at)
  if(at EQUAL -1)
    list(APPEND undeclared "${name}")
  endif()
endforeach()
if(undeclared)
  list(JOIN undeclared " " undeclared)
  message(FATAL_ERROR "exported by ${LIB} but declared with QVAPI in no header under ${INCLUDE_DIR}: ${undeclared}")
endif()

set(unexported "")
foreach(name IN LISTS declared)
  list(FIND dynamic "${name}" at)
  if(at EQUAL -1)
    list(APPEND unexported "${name}")
  endif()
endforeach()
if(unexported)
  list(JOIN unexported " " unexported)
  message(FATAL_ERROR "declared with QVAPI under ${INCLUDE_DIR} but not exported by ${LIB}: ${unexported}")
endif()

# ---- The umbrella header reaches every part of the interface.
execute_process(COMMAND ${CC} -std=c11 -M -I "${INCLUDE_DIR}" "${INCLUDE_DIR}/QvCon.h"
  OUTPUT_VARIABLE deps ERROR_VARIABLE deps_err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "QvCon.h does not preprocess as C11:\n${deps_err}")
endif()
string(REPLACE "\\\n" " " deps "${deps}")
set(unreached "")
foreach(h IN LISTS headers)
  if(h MATCHES "^qvcon/")
    string(FIND "${deps}" "/${h}" at)
    if(at EQUAL -1)
      list(APPEND unreached "${h}")
    endif()
  endif()
endforeach()
if(unreached)
  message(FATAL_ERROR "QvCon.h does not include: ${unreached}")
endif()

list(LENGTH dynamic n)
message(STATUS "${n} exported names, each declared with QVAPI under ${INCLUDE_DIR}")
