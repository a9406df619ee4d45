# The demo's picture: one sensor's readings with the fitted straight line and parabola, drawn
# solid over the days the readings cover and dashed where they predict past the last reading.
# Called with -e setting: datafile, outfile, title, unit, l0, l1 (line), q0, q1, q2 (parabola),
# data_end (the day of the last reading), ymin, ymax (the readings' extremes).
set terminal pngcairo size 1100,600 font ",11"
set output outfile
set title title
set xlabel "days since 2024-03-04 00:00"
set ylabel unit
set key top left box opaque
set grid
set xrange [0:16]
margin = (ymax - ymin) * 0.08
set yrange [ymin - margin : ymax + 3 * margin]
set arrow from data_end, graph 0 to data_end, graph 1 nohead linewidth 1.5 dashtype 3 \
  linecolor rgb "#333333"
set label "end of the readings (day 14)" at data_end, graph 0.04 right offset -0.5, 0 \
  textcolor rgb "#333333"
line(x) = l0 + l1 * x
parabola(x) = q0 + q1 * x + q2 * x * x
upto(x, f) = x <= data_end ? f : NaN
after(x, f) = x >= data_end ? f : NaN
set samples 400
# The readings' own points are small; the key shows a larger one of the same colour.
plot datafile using 1:2 with points pointtype 7 pointsize 0.5 linecolor rgb "#4a78a8" notitle, \
     NaN with points pointtype 7 pointsize 1.6 linecolor rgb "#4a78a8" title "readings", \
     upto(x, line(x)) with lines linewidth 2 linecolor rgb "#d95f02" \
       title "trend, degree 1 (StatLS)", \
     after(x, line(x)) with lines linewidth 2 dashtype 2 linecolor rgb "#d95f02" \
       title "prediction, degree 1", \
     upto(x, parabola(x)) with lines linewidth 2 linecolor rgb "#1b9e77" \
       title "trend, degree 2 (StatLS)", \
     after(x, parabola(x)) with lines linewidth 2 dashtype 2 linecolor rgb "#1b9e77" \
       title "prediction, degree 2"
