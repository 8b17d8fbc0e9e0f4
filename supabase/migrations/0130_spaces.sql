-- Knowledge spaces: spaces, members, content items and their embedded chunks.

-- Cosine similarity of two embeddings; null when the lengths differ or a norm is 0.
create function private.cosine_similarity(a real[], b real[]) returns double precision
language sql immutable strict parallel safe set search_path = '' as $$
  select case
    when cardinality(a) <> cardinality(b) or s.na = 0 or s.nb = 0 then null
    else s.dot / (sqrt(s.na) * sqrt(s.nb))
  end
  from (select sum(x::double precision * y::double precision) as dot,
               sum(x::double precision * x::double precision) as na,
               sum(y::double precision * y::double precision) as nb
        from unnest(a, b) as t(x, y)) s
$$;

create table public.spaces (
  id uuid not null primary key default gen_random_uuid(),
  title text not null default '',
  description text not null default '',
  -- the space's folder in bucket space_files: "user_" + owner id + "_" + ms
  storage_id text not null unique,
  owner_id uuid not null references auth.users (id) on delete cascade,
  visibility text not null default 'private' check (visibility in ('private', 'members_only', 'public')),
  category text default null check (category is null or category in ('재무', '법률', '금융', '행정', '기타')),
  created_at timestamptz not null default now(),
  check (storage_id ~ ('^user_' || owner_id::text || '_[0-9]+$'))
);
create index spaces_owner_idx on public.spaces (owner_id);
create index spaces_visibility_idx on public.spaces (visibility);

create table public.space_members (
  id uuid not null primary key default gen_random_uuid(),
  space_id uuid not null references public.spaces (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null default 'member' check (role in ('member', 'owner')),
  unique (space_id, user_id)
);
create index space_members_user_idx on public.space_members (user_id);

create table public.space_files (
  id uuid not null primary key default gen_random_uuid(),
  file_id text not null,
  space_id uuid not null references public.spaces (id) on delete cascade,
  file_name text not null,
  file_ext text not null,
  status text not null default 'pending' check (status in ('pending', 'processed', 'error')),
  chunks_count integer not null default 0,
  title text default null,
  author text default null,
  url text default null,
  created_at timestamptz not null default now(),
  unique (space_id, file_id)
);
create index space_files_file_idx on public.space_files (file_id);
create index space_files_space_created_idx on public.space_files (space_id, created_at desc);
create index space_files_space_name_created_idx on public.space_files (space_id, file_name, created_at desc);

create table public.space_documents (
  id uuid not null primary key default gen_random_uuid(),
  space_id uuid not null references public.spaces (id) on delete cascade,
  file_id text not null,
  content text not null,
  embedding real[] not null check (array_ndims(embedding) = 1 and cardinality(embedding) = 1536),
  metadata jsonb not null default '{}',
  created_at timestamptz not null default now(),
  foreign key (space_id, file_id) references public.space_files (space_id, file_id) on delete cascade
);
create index space_documents_space_file_idx on public.space_documents (space_id, file_id);

-- Membership test of the spaces read policy; as definer it breaks the spaces/space_members cycle.
create function private.is_space_member(space uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.space_members m where m.space_id = space and m.user_id = auth.uid())
$$;

alter table public.spaces enable row level security;
alter table public.space_members enable row level security;
alter table public.space_files enable row level security;
alter table public.space_documents enable row level security;

create policy spaces_read on public.spaces for select to authenticated using (
  owner_id = auth.uid()
  or visibility = 'public'
  or (visibility = 'members_only' and private.is_space_member(id)));
create policy spaces_insert on public.spaces for insert to authenticated with check (owner_id = auth.uid());
create policy spaces_update on public.spaces for update to authenticated
  using (owner_id = auth.uid()) with check (owner_id = auth.uid());
create policy spaces_delete on public.spaces for delete to authenticated using (owner_id = auth.uid());

create policy space_members_read on public.space_members for select to authenticated using (
  exists (select 1 from public.spaces s where s.id = space_id));
create policy space_members_write on public.space_members for all to authenticated
  using (exists (select 1 from public.spaces s where s.id = space_id and s.owner_id = auth.uid()))
  with check (exists (select 1 from public.spaces s where s.id = space_id and s.owner_id = auth.uid()));

create policy space_files_read on public.space_files for select to authenticated using (
  exists (select 1 from public.spaces s where s.id = space_id));
create policy space_files_write on public.space_files for all to authenticated
  using (exists (select 1 from public.spaces s where s.id = space_id and s.owner_id = auth.uid()))
  with check (exists (select 1 from public.spaces s where s.id = space_id and s.owner_id = auth.uid()));

create policy space_documents_read on public.space_documents for select to authenticated using (
  exists (select 1 from public.spaces s where s.id = space_id));
create policy space_documents_insert on public.space_documents for insert to authenticated with check (
  exists (select 1 from public.spaces s where s.id = space_id and s.owner_id = auth.uid()));
create policy space_documents_delete on public.space_documents for delete to authenticated using (
  exists (select 1 from public.spaces s where s.id = space_id and s.owner_id = auth.uid()));

-- Chunks of the given spaces that the caller may read, best first.
create function public.match_space_documents(
  query_embedding real[], match_threshold double precision, match_count integer, space_ids uuid[])
returns table (id uuid, space_id uuid, file_id text, content text, metadata jsonb,
               similarity double precision, space_title text)
language sql stable security invoker set search_path = '' as $$
  select d.id, d.space_id, d.file_id, d.content, d.metadata, m.similarity, s.title
  from public.space_documents d
  join public.spaces s on s.id = d.space_id
  cross join lateral (select private.cosine_similarity(d.embedding, query_embedding) as similarity) m
  where d.space_id = any (space_ids)
    and m.similarity >= match_threshold
  order by m.similarity desc, d.id
  limit greatest(match_count, 0)
$$;

-- Deletes the caller's own space; members, items and chunks cascade.
create function public.delete_space_complete(space_id_param uuid) returns void
language plpgsql security invoker set search_path = '' as $$
declare
  deleted integer;
begin
  delete from public.spaces s where s.id = space_id_param and s.owner_id = auth.uid();
  get diagnostics deleted = row_count;
  if deleted = 0 then
    raise exception 'Space not found or not owned' using errcode = 'PT403';
  end if;
end $$;

revoke all on table public.spaces, public.space_members, public.space_files, public.space_documents
  from public, anon, authenticated;
grant select, insert, update, delete on table public.spaces, public.space_members, public.space_files
  to authenticated;
grant select, insert, delete on table public.space_documents to authenticated;
grant all on table public.spaces, public.space_members, public.space_files, public.space_documents to service_role;

revoke all on function private.cosine_similarity(real[], real[]), private.is_space_member(uuid),
  public.match_space_documents(real[], double precision, integer, uuid[]),
  public.delete_space_complete(uuid) from public, anon, authenticated;
grant execute on function private.cosine_similarity(real[], real[]), private.is_space_member(uuid)
  to authenticated, service_role;
grant execute on function public.match_space_documents(real[], double precision, integer, uuid[]),
  public.delete_space_complete(uuid) to authenticated, service_role;
