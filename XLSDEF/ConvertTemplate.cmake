# Converts SOURCE (a spreadsheet) to OUTPUT_DIR/<name>.xls with an office profile of
# its own under PROFILE_DIR, so that it never touches a user's profile nor waits for
# an office the user has open.
get_filename_component(name ${SOURCE} NAME_WE)
set(out ${OUTPUT_DIR}/${name}.xls)
file(MAKE_DIRECTORY ${OUTPUT_DIR} ${PROFILE_DIR})
file(REMOVE ${out})
string(REPLACE "%" "%25" profile_url "${PROFILE_DIR}")
string(REPLACE " " "%20" profile_url "${profile_url}")
execute_process(
  COMMAND soffice -env:UserInstallation=file://${profile_url} --headless --norestore
          --nolockcheck --convert-to xls:MS\ Excel\ 97 --outdir ${OUTPUT_DIR} ${SOURCE}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE log
  ERROR_VARIABLE log
  TIMEOUT 180)
if(NOT rc EQUAL 0 OR NOT EXISTS ${out})
  message(FATAL_ERROR "Converting ${SOURCE} failed (${rc}): ${log}")
endif()
