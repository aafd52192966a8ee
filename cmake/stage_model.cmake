# Stages the de-bleed model blob for embedding:
#   cmake -DSOURCE=<models/band_gain_bin.bin> -DDEST=<staged file> -P stage_model.cmake
# DEST becomes a copy of SOURCE, or an empty file when SOURCE does not exist
# (the module then holds no model). DEST is only touched when its contents
# change, so an unchanged model is not assembled again.
if(EXISTS "${SOURCE}" AND NOT IS_DIRECTORY "${SOURCE}")
  file(COPY_FILE "${SOURCE}" "${DEST}" ONLY_IF_DIFFERENT)
else()
  set(_size -1)
  if(EXISTS "${DEST}")
    file(SIZE "${DEST}" _size)
  endif()
  if(NOT _size EQUAL 0)
    file(WRITE "${DEST}" "")
  endif()
endif()
