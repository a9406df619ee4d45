-- The declaration script declares the 29 functions, one per entry point.
SELECT COUNT(*) AS declared FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
-- The names as VARCHAR(31), so that the column is as wide on every server version (Firebird 4
-- prints identifier columns 63 characters wide).
SELECT CAST(TRIM(RDB$FUNCTION_NAME) AS VARCHAR(31)) AS function_name
FROM RDB$FUNCTIONS
WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0
ORDER BY RDB$FUNCTION_NAME;
