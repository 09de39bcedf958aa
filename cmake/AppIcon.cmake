# The id the desktop knows the tool by (its desktop entry, metainfo and icon are named
# after it) and the icon, drawn by hand as an SVG; its PNG sizes are rendered from it at
# build time.
set(TAVLO_APP_ID io.github.tavlo.Tavlo)
set(TAVLO_ICON_SVG ${PROJECT_SOURCE_DIR}/data/${TAVLO_APP_ID}.svg)
set(TAVLO_ICON_SIZES 16 32 48 64 128 256)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# Renders the PNG sizes into <binary dir>/icons/hicolor/<n>x<n>/apps/ and embeds them in
# target as Qt resources under :/icons/hicolor/, so that the windows carry the icon
# wherever the tool is started from. The PNGs are installed from there too
# (TAVLO_ICON_PNGS), so they are rendered once.
function(tavlo_add_app_icon target)
  set(pngs)
  foreach(size ${TAVLO_ICON_SIZES})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
    set(png ${dir}/${TAVLO_APP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${TAVLO_ICON_SVG}
      DEPENDS ${TAVLO_ICON_SVG}
      COMMENT "Rendering the ${size} px icon"
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  qt_add_resources(${target} tavlo_app_icon PREFIX / BASE ${CMAKE_CURRENT_BINARY_DIR} FILES ${pngs})
  set(TAVLO_ICON_PNGS ${pngs} CACHE INTERNAL "The rendered PNG sizes of the icon")
endfunction()
