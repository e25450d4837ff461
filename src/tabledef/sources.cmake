# tabledef
