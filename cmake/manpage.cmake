# Writes the manual page of bultera-cli from its own usage text, so that the
# page never falls behind the program:
#   cmake -DCLI=path/bultera-cli -DOUT=bultera-cli.1.gz -DVERSION=x.y -P manpage.cmake
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed (${rc})")
endif()
# roff: a backslash is written \e, a hyphen \-, and a line may not start with a dot or quote.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
# SOURCE_DATE_EPOCH, when set, fixes the date (reproducible builds).
string(TIMESTAMP fecha "%Y-%m-%d" UTC)
set(page ".\\\" Generated from the output of bultera-cli --help; do not edit.
.TH BULTERA\\-CLI 1 \"${fecha}\" \"Bultera ${VERSION}\" \"Bultera\"
.SH NOMBRE
bultera\\-cli \\- el trabajo de Bultera sin pantalla
.SH USO
.nf
${help}.fi
.SH VÉASE TAMBIÉN
/usr/share/doc/bultera/README.md
")
get_filename_component(dir ${OUT} DIRECTORY)
file(WRITE ${dir}/bultera-cli.1 "${page}")
execute_process(COMMAND gzip -9 -n -f ${dir}/bultera-cli.1 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed")
endif()
