# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# fish completion for quindle-tables.

complete -c quindle-tables -s o -l output -r -F -d 'Write to this file, device or FIFO (- standard output)'
complete -c quindle-tables -l format -x -a 'csv tsv jsonl xlsx csv.gz tsv.gz jsonl.gz' -d 'Write this format whatever the name'
complete -c quindle-tables -l delimiter -x -a ', ; tab |' -d 'Field separator of the files'
complete -c quindle-tables -l encoding -x -a 'utf-8 windows-1252 latin-1' -d 'Encoding of the files'
complete -c quindle-tables -l decimal-comma -d 'Counts are written with a decimal comma'
complete -c quindle-tables -l output-delimiter -x -a ', ;' -d 'Field separator of CSV output'
complete -c quindle-tables -l records -d 'The files hold papers, one a row'
complete -c quindle-tables -l types -x -d "The column listing each paper's institution types"
complete -c quindle-tables -l map -x -a 'education=U company=I government=G' -d 'An institution type and its actor'
complete -c quindle-tables -l by -x -a 'publication_year country type' -d 'Group papers into tables by these columns'
complete -c quindle-tables -l openalex -d 'The files hold OpenAlex works'
complete -c quindle-tables -l institutions -r -F -d "OpenAlex institution records that type the works' institutions"
complete -c quindle-tables -l keep-duplicates -d 'Count a work as often as it appears'
complete -c quindle-tables -l no-xpac -d 'Leave out works marked is_xpac'
complete -c quindle-tables -l uncertainty -d 'Add standard errors, the test of I and T corrected for bias'
complete -c quindle-tables -l bootstrap -x -d 'Add bootstrap intervals from B resamples'
complete -c quindle-tables -l level -x -d "The bootstrap intervals' level"
complete -c quindle-tables -l seed -x -d 'The seed of the resamples'
complete -c quindle-tables -s j -l jobs -x -d 'Threads that compute'
complete -c quindle-tables -l actors -x -a 'UIG UIGP' -d 'The actors, 3 to 6 letters'
complete -c quindle-tables -l foreign -x -d 'The actor F: an institution outside this country'
complete -c quindle-tables -l long -d 'One row a table and figure'
complete -c quindle-tables -s q -l quiet -d 'Show no progress line'
complete -c quindle-tables -s V -l version -d 'Show the version'
complete -c quindle-tables -s h -l help -d 'Show the help'
