# Every name exported by libQvCon.so starts with one of the interface prefixes,
# and the frame's interface is there.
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
    if(NOT name MATCHES "^(Qv|Qvf|Qvi|Qvd|Qvv|cvQv|Deb|dp[0-9]*$|_init$|_fini$|_edata$|_end$|__bss_start$)")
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
  QvfAcquireMutex QvfReleaseMutex QvfWaitSemaphore QvfReleaseSemaphore QvLVProgress)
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
