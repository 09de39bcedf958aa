# cmake -DINPUT=<file> -DOUTPUT=<file.gz> [-DSCDOC=<scdoc> -DDATE_EPOCH=<seconds>]
#       -P Compress.cmake
# Writes INPUT gzipped to OUTPUT, at the highest compression and without a name or a
# time stamp, as Debian wants documentation; with SCDOC, INPUT is a manual page in
# scdoc's format, rendered to roff first (the roff is kept beside OUTPUT), dated on
# the day of DATE_EPOCH (scdoc would take the day it runs on).
find_program(GZIP gzip REQUIRED)
# The Makefile generators leave a custom command's output folder to the command
# (Ninja makes it): one that is not a target's own binary folder may not exist yet.
get_filename_component(out_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
set(plain ${INPUT})
if(SCDOC)
  string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
  if(NOT DEFINED DATE_EPOCH)
    message(FATAL_ERROR "A manual page needs DATE_EPOCH, the day it is dated on")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${DATE_EPOCH})
  execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_FILE ${plain}.tmp
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE ${plain}.tmp)
    message(FATAL_ERROR "scdoc could not render ${INPUT}: ${err}")
  endif()
  file(RENAME ${plain}.tmp ${plain})
endif()
execute_process(COMMAND ${GZIP} -9 -n -c ${plain} OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "gzip could not compress ${plain}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
