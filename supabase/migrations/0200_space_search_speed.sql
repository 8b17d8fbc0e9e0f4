-- The space search as a dot product: chunks are stored at unit length, so
-- their cosine with the query scaled to unit length is the plain sum of
-- products, summed in one PL/pgSQL loop (faster than a set of element rows),
-- over embeddings kept in the row itself, by several workers at once.

-- The vector scaled to length 1; a zero vector stays as it is.
create function private.unit_vector(v real[]) returns real[]
language sql immutable strict parallel safe set search_path = '' as $$
  select case when n.norm = 0 then v
              else array(select (x / n.norm)::real from unnest(v) with ordinality as t(x, i) order by i) end
  from (select sqrt(sum(x::double precision * x::double precision)) as norm from unnest(v) as t(x)) n
$$;

-- The sum of products; null when the lengths differ. Eight products a
-- statement: each statement of the loop costs more than its arithmetic.
create function private.dot_product(a real[], b real[]) returns double precision
language plpgsql immutable strict parallel safe cost 10000 set search_path = '' as $$
declare
  s double precision := 0;
  n integer := cardinality(a);
  i integer;
  j integer;
begin
  if n <> cardinality(b) then
    return null;
  end if;
  for i in 0 .. n / 8 - 1 loop
    j := 8 * i;
    s := s + a[j + 1] * b[j + 1] + a[j + 2] * b[j + 2] + a[j + 3] * b[j + 3] + a[j + 4] * b[j + 4]
           + a[j + 5] * b[j + 5] + a[j + 6] * b[j + 6] + a[j + 7] * b[j + 7] + a[j + 8] * b[j + 8];
  end loop;
  for i in (n / 8) * 8 + 1 .. n loop
    s := s + a[i] * b[i];
  end loop;
  return s;
end $$;

create function private.unit_space_document() returns trigger
language plpgsql set search_path = '' as $$
begin
  new.embedding := private.unit_vector(new.embedding);
  return new;
end $$;

-- A 6 KB embedding fits a page: kept in the row, no look-up in a side table per chunk.
alter table public.space_documents alter column embedding set storage main;

create trigger space_documents_unit before insert or update of embedding on public.space_documents
  for each row execute function private.unit_space_document();
update public.space_documents set embedding = embedding;

-- Whether the caller may read the space: the read rule of spaces, as one call
-- that parallel workers may run (a row rule with a subquery keeps a scan in
-- one process).
create function private.can_read_space(space uuid) returns boolean
language sql stable security definer parallel safe set search_path = '' as $$
  select exists (
    select 1 from public.spaces s
    where s.id = space
      and (s.owner_id = auth.uid() or s.visibility = 'public'
           or (s.visibility = 'members_only' and private.is_space_member(s.id))))
$$;

-- The title of a space the caller may read.
create function private.readable_space_title(space uuid) returns text
language sql stable security definer parallel safe set search_path = '' as $$
  select s.title from public.spaces s where s.id = space and private.can_read_space(space)
$$;

drop policy space_documents_read on public.space_documents;
create policy space_documents_read on public.space_documents for select to authenticated
  using (private.can_read_space(space_id));

alter function private.is_space_member(uuid) parallel safe;
alter table public.space_documents set (parallel_workers = 8);

create or replace function public.match_space_documents(
  query_embedding real[], match_threshold double precision, match_count integer, space_ids uuid[])
returns table (id uuid, space_id uuid, file_id text, content text, metadata jsonb,
               similarity double precision, space_title text)
language plpgsql stable security invoker set search_path = ''
set max_parallel_workers_per_gather = 8 as $$
declare
  q real[] := private.unit_vector(query_embedding);
begin
  -- The product once per chunk (offset 0 keeps the planner from computing it
  -- again for the order); the space's title only for the rows kept.
  return query
  select d.id, d.space_id, d.file_id, d.content, d.metadata, d.similarity, private.readable_space_title(d.space_id)
  from (select c.id, c.space_id, c.file_id, c.content, c.metadata,
               private.dot_product(c.embedding, q) as similarity
        from public.space_documents c
        where c.space_id = any (space_ids)
        offset 0) d
  where d.similarity >= match_threshold
  order by d.similarity desc, d.id
  limit greatest(match_count, 0);
end $$;

revoke all on function private.unit_vector(real[]), private.dot_product(real[], real[]),
  private.unit_space_document(), private.can_read_space(uuid), private.readable_space_title(uuid)
  from public, anon, authenticated;
grant execute on function private.unit_vector(real[]), private.dot_product(real[], real[]),
  private.can_read_space(uuid), private.readable_space_title(uuid) to authenticated, service_role;
