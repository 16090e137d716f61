# cmake -DLOCALEDEF=... -DOUT=<folder> -P make_test_locale.cmake
# Builds pl_PL.UTF-8 into <folder>/pl_PL.utf8. localedef also answers 1 for
# mere warnings, so its result is not checked: the test looks at what it built.
execute_process(COMMAND ${LOCALEDEF} -i pl_PL -f UTF-8 ${OUT}/pl_PL.utf8
                RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
file(TOUCH ${OUT}/pl_PL.stamp)
